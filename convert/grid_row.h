// One row of the grid as a line of text, as a spreadsheet lays it out:
// numbers right-aligned with a space before the next column (shortened to
// fit by gridNumber before they get here), texts by their alignment, a text
// wider than its column running on over empty neighbours (to the right
// when left-aligned, to the left when right-aligned, both ways when
// centred), a repeating label filling its column.  Used by the grid, the
// interactive view and HTML.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cell.h"
#include "number_text.h"
#include "shown_cell.h"

namespace sc5convert {

struct GridSlot {
  bool number = false;  // a number or special value; else a text
  uint32_t alignment = 0;
  std::string text;  // UTF-8
};

// A number as a column of `width` shows it: shortened to leave the space
// a number keeps before the next column.
std::string gridNumber(double value, const sc5host::Display& display, int32_t dateBase,
                       const sc5host::RenderOptions& options, size_t width);

// A stored cell (the host's Cell, or the view's) as its slot in a column
// of `width`: a number shortened by gridNumber, else `textOf(cell)`.
template <class StoredCell, class TextOf>
void fillSlot(GridSlot& slot, const StoredCell& cell, int32_t dateBase,
              const sc5host::RenderOptions& options, size_t width, TextOf textOf) {
  slot.number = cell.kind != sc5host::CellKind::Text;
  slot.alignment = cell.alignment;
  slot.text = cell.kind == sc5host::CellKind::Number
                  ? gridNumber(cell.value, cell.display, dateBase, options, width)
                  : textOf(cell);
}

// Where a row's columns lie: each column's first character and width.
struct GridColumns {
  std::vector<size_t> starts;
  std::vector<uint32_t> widths;
  size_t total = 0;
};
GridColumns gridColumns(const std::vector<uint32_t>& widths);

// Where a row shows a filled column's text: from character `from`, none
// at or past `limit`.
struct TextPlace {
  size_t from = 0;
  size_t limit = 0;
  // The glyphs shown of a text of `length`.
  size_t shown(size_t length) const;
};
// The place of a cell's text (shownGlyphs', of `length` glyphs) in the
// column from character `start` of `width`: `free` is the first character
// the cells before it leave free, `next` the first of the next filled
// column (or the row's end).
TextPlace placeText(bool number, uint32_t alignment, size_t length, size_t start, size_t width,
                    size_t free, size_t next);

// Appends the row to `out`: `slots` by column, `filled` the filled ones in
// column order.
void composeRow(std::string& out, const std::vector<GridSlot>& slots,
                const std::vector<size_t>& filled, const GridColumns& columns);

// Display columns from .. from + count - 1 of a line.
std::string columnsOf(const std::string& line, size_t from, size_t count);

}  // namespace sc5convert
