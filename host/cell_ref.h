// Places in a workbook as every front end names them: column headings
// ("A" .. "IV"), cell references ("B700"), column ranges ("B:F") and sheet
// names ("Sheet2"), written and read by one set of rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cell.h"

namespace sc5host {

// The grid of the format: columns A to IV, rows 1 to 32768, and at most
// 255 sheets.
inline constexpr int32_t kGridColumns = 256;
inline constexpr int32_t kGridRows = 32768;
inline constexpr int kMaxSheets = 255;

// The heading of a 0-based column; past IV the letters go on (AAA ...).
std::string columnHeading(int32_t column);
// The same into `out` (room for 7 letters, past any int32 column); its length.
size_t writeColumnHeading(char* out, int32_t column);
// "B3"-style reference, both 0-based.
std::string reference(int32_t row, int32_t column);

// A column's letters, either case, as its 0-based index; false for
// anything but one or two letters naming A to IV.
bool parseColumn(std::string_view letters, uint16_t& column);
// "B:F" or "C" as an inclusive range of columns; false unless both ends
// are columns and the first is not after the last.
bool parseColumnRange(std::string_view text, ColumnRange& range);
// "B700" (column letters of either case, then the row from 1) as a 0-based
// row and column; false for anything else or a place off the grid.
bool parseReference(std::string_view text, int32_t& row, int32_t& column);

// A sheet's name, by its 0-based index: "Sheet1", "Sheet2", ...
std::string sheetName(int index);
// A sheet as the user names it: its number from 1 ("2") or its name
// ("Sheet2", either case); the 0-based index, false for neither.
bool parseSheet(std::string_view text, int& index);

}  // namespace sc5host
