// Cell values as text, references and widths, for every text format.
#include <algorithm>
#include <string>

#include "writer.h"

namespace sc5view {

using sc5host::CellKind;

bool isDateCell(const sc5host::Cell& cell) {
  if (cell.kind != CellKind::Number) return false;
  const auto style = sc5host::numberFormat(cell.display).style;
  return style == sc5host::NumberStyle::Date || style == sc5host::NumberStyle::Time;
}

std::string cellText(const sc5host::Cell& cell, int32_t dateBase, const WriteOptions& options) {
  switch (cell.kind) {
    case CellKind::Empty: return {};
    case CellKind::Text: return sc5host::toUtf8(cell.text, options.encoding);
    case CellKind::Number:
      return sc5host::renderNumber(cell.value, cell.display, dateBase, options.render);
    default: return sc5host::specialMarker(cell.kind, cell.value);
  }
}

// Rows and columns are counts, one past the highest index seen. The reach is how far a
// left-aligned text could run on; filled neighbours are ignored here, and the grid writer cuts the
// text at them.
void ExtentSink::cell(const sc5host::Cell& cell) {
  if (cell.kind == CellKind::Empty) return;
  ++extent.cells;
  extent.rows = std::max(extent.rows, cell.row + 1);
  extent.columns = std::max(extent.columns, cell.column + 1);
  int32_t reach = cell.column + 1;
  if (cell.kind == CellKind::Text &&
      (cell.alignment == FxAlignLeft || cell.alignment == FxAlignNone)) {
    // Characters, as bytes of the file: one each in every code page.
    size_t room = 0;
    // A text of 20 bytes at column 2, with widths of 9, finds room for 9, 18, then 27 and stops at
    // column 4, leaving reach at 5.
    for (auto c = static_cast<size_t>(cell.column); c < widths.size(); ++c, ++reach) {
      room += widths[c];
      if (room >= cell.text.size()) break;
    }
    // A text that outruns the last width leaves the loop with reach one past the end.
    reach = std::min(reach, static_cast<int32_t>(widths.size()));
  }
  extent.reach = std::max({extent.reach, extent.columns, reach});
}

std::string columnHeading(int32_t column) {
  std::string heading;
  // The letters have no zero digit, hence c - 1 in both places: column 25 gives Z, and 26 gives
  // AA.
  for (int32_t c = column + 1; c > 0; c = (c - 1) / 26)
    heading.insert(heading.begin(), static_cast<char>('A' + (c - 1) % 26));
  return heading;
}

std::string reference(int32_t row, int32_t column) {
  return columnHeading(column) + std::to_string(row + 1);
}

// Skips UTF-8 continuation bytes, so a two-byte character counts once.
size_t displayWidth(std::string_view utf8) {
  size_t width = 0;
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  return width;
}

}  // namespace sc5view
