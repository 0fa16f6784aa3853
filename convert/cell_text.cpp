// Cell values as text, references and widths, for every text format.
#include <algorithm>
#include <string>

#include "writer.h"

namespace sc5view {

using sc5host::CellKind;

bool isDateCell(const sc5host::Cell& cell) {
  if (cell.kind != CellKind::Number) return false;
  return sc5host::isDateOrTime(sc5host::numberFormat(cell.display));
}

void appendCellText(std::string& out, const sc5host::Cell& cell, int32_t dateBase,
                    const WriteOptions& options) {
  switch (cell.kind) {
    case CellKind::Empty: return;
    case CellKind::Text: return sc5host::appendUtf8(out, cell.text, options.encoding);
    case CellKind::Number:
      return sc5host::appendNumber(out, cell.value, cell.display, dateBase, options.render);
    default: out += sc5host::specialMarker(cell.kind, cell.value);
  }
}

std::string cellText(const sc5host::Cell& cell, int32_t dateBase, const WriteOptions& options) {
  std::string text;
  appendCellText(text, cell, dateBase, options);
  return text;
}

size_t writeColumnHeading(char* out, int32_t column) {
  char reversed[8];
  size_t count = 0;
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

size_t displayWidth(std::string_view utf8) {
  size_t width = 0;
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  return width;
}

}  // namespace sc5view
