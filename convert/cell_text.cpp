// Cell values as text, and widths, for every text format.
#include <algorithm>
#include <string>

#include "writer.h"

namespace sc5convert {

using sc5host::CellKind;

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

size_t displayWidth(std::string_view utf8) {
  size_t width = 0;
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  return width;
}

}  // namespace sc5convert
