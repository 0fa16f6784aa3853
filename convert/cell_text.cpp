// Cell values as text for every text format.
#include <algorithm>
#include <string>

#include "writer.h"

namespace sc5convert {

using sc5host::CellKind;

// Adds to the end of out and never clears it, so text already there stays; an empty cell adds
// nothing, and kinds without a case here become their special marker.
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

// Goes through appendCellText, so both give the same text; an empty cell yields an empty string.
std::string cellText(const sc5host::Cell& cell, int32_t dateBase, const WriteOptions& options) {
  std::string text;
  appendCellText(text, cell, dateBase, options);
  return text;
}

}  // namespace sc5convert
