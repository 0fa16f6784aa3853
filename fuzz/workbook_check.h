// A workbook as its readers take it: every entry the zip's central
// directory lists is found at its local header, inflates to the size and
// CRC-32 the directory gives, and parses as XML.
#pragma once

#include <string>
#include <string_view>

// What is wrong with the workbook, or empty.
std::string workbookFault(std::string_view zip);
