// The 8-bit text of a file turned into UTF-8 by a code page.
#pragma once

#include <string>
#include <string_view>

namespace sc5host {

enum class Encoding { Cp437, Cp850, Latin1, Raw };

// "cp437", "cp850", "latin1", "raw"; false for any other name.
bool encodingByName(std::string_view name, Encoding& encoding);
void appendUtf8(std::string& out, std::string_view bytes, Encoding encoding);
std::string toUtf8(std::string_view bytes, Encoding encoding);

}  // namespace sc5host
