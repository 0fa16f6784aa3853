// Column headings, references, ranges and sheet names, written and read.
#include "cell_ref.h"

#include <charconv>

namespace sc5host {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A whole number of digits only, from 1 to `highest`.
bool parseCount(std::string_view digits, int32_t highest, int32_t& value) {
  // Nine digits at most reach 999999999, which fits an int32_t, so the conversion below cannot
  // overflow and its result needs no check. Leading zeros count towards the nine.
  if (digits.empty() || digits.size() > 9) return false;
  for (const char c : digits)
    if (c < '0' || c > '9') return false;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value >= 1 && value <= highest;
}

}  // namespace

size_t writeColumnHeading(char* out, int32_t column) {
  // One and two letters, A to ZZ, which hold every column of a grid.
  if (column >= 0 && column < 26) {
    out[0] = static_cast<char>('A' + column);
    return 1;
  }
  // Column 255 gives pair 229, and 229 / 26 = 8 with 21 left over: "IV".
  if (column >= 26 && column < 26 + 26 * 26) {
    const int32_t pair = column - 26;
    out[0] = static_cast<char>('A' + pair / 26);
    out[1] = static_cast<char>('A' + pair % 26);
    return 2;
  }
  char reversed[8];
  size_t count = 0;
  // Letters run from 1 to 26 with no zero, hence the c - 1 before each remainder and division.
  // Column 702 starts as 703, then 27, then 1, each giving 'A': "AAA". The 64-bit counter keeps
  // the + 1 from overflowing at the largest int32_t, and a negative column yields no letters.
  for (int64_t c = static_cast<int64_t>(column) + 1; c > 0; c = (c - 1) / 26)
    reversed[count++] = static_cast<char>('A' + (c - 1) % 26);
  for (size_t i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

std::string columnHeading(int32_t column) {
  char heading[8];
  return std::string(heading, writeColumnHeading(heading, column));
}

std::string reference(int32_t row, int32_t column) {
  return columnHeading(column) + std::to_string(row + 1);
}

bool parseColumn(std::string_view letters, uint16_t& column) {
  if (letters.empty() || letters.size() > 2) return false;
  int32_t value = 0;
  for (const char c : letters) {
    if (!isLetter(c)) return false;
    // Clearing bit 0x20 turns a lower-case letter into its capital. With A as 1, "IV" is 9 * 26 +
    // 22 = 256, the last column accepted; "IW" makes 257 and is refused below.
    value = value * 26 + ((c & ~0x20) - 'A' + 1);
  }
  if (value > kGridColumns) return false;
  column = static_cast<uint16_t>(value - 1);
  return true;
}

bool parseColumnRange(std::string_view text, ColumnRange& range) {
  const size_t colon = text.find(':');
  // Parsed into a local, so the caller's range stays untouched on failure.
  ColumnRange parsed;
  if (colon == std::string_view::npos) {
    if (!parseColumn(text, parsed.first)) return false;
    parsed.last = parsed.first;
  } else if (!parseColumn(text.substr(0, colon), parsed.first) ||
             !parseColumn(text.substr(colon + 1), parsed.last) || parsed.first > parsed.last) {
    return false;
  }
  range = parsed;
  return true;
}

bool parseReference(std::string_view text, int32_t& row, int32_t& column) {
  size_t letters = 0;
  while (letters < text.size() && isLetter(text[letters])) ++letters;
  uint16_t parsedColumn = 0;
  int32_t parsedRow = 0;
  // With no letters or no digits, one of the two parsers gets an empty part and refuses it.
  if (!parseColumn(text.substr(0, letters), parsedColumn) ||
      !parseCount(text.substr(letters), kGridRows, parsedRow))
    return false;
  row = parsedRow - 1;
  column = parsedColumn;
  return true;
}

std::string sheetName(int index) { return "Sheet" + std::to_string(index + 1); }

bool parseSheet(std::string_view text, int& index) {
  constexpr std::string_view kPrefix = "sheet";
  // Strictly longer, so a bare "sheet" keeps its letters and fails as a number.
  if (text.size() > kPrefix.size()) {
    bool named = true;
    for (size_t i = 0; i < kPrefix.size(); ++i) named &= (text[i] | 0x20) == kPrefix[i];
    if (named) text.remove_prefix(kPrefix.size());
  }
  int32_t number = 0;
  if (!parseCount(text, kMaxSheets, number)) return false;
  index = number - 1;
  return true;
}

}  // namespace sc5host
