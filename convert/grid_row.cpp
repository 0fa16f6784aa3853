// The grid's row layout.
#include "grid_row.h"

#include <algorithm>

#include "shown_cell.h"

namespace sc5convert {

std::string gridNumber(double value, const sc5host::Display& display, int32_t dateBase,
                       const sc5host::RenderOptions& options, size_t width) {
  return sc5host::fitNumber(value, display, dateBase, options, width > 1 ? width - 1 : width);
}

namespace {

// One row's line, built left to right: every placement starts at or after
// the end of the one before, so a row costs what it shows.
class Line {
 public:
  explicit Line(std::string& out) : out_(out) {}
  size_t end() const { return position_; }
  // Glyphs of `text` from column `at` on, none at or past `limit`.
  void place(size_t at, const std::vector<std::string_view>& text, size_t limit) {
    if (at < position_) at = position_;
    for (size_t i = 0; i < text.size() && at + i < limit; ++i) {
      if (i == 0) pad(at);
      out_ += text[i];
      ++position_;
    }
  }
  // `glyph` `count` times from column `at` on.
  void fill(size_t at, std::string_view glyph, size_t count) {
    if (count == 0) return;
    pad(std::max(at, position_));
    for (size_t i = 0; i < count; ++i) out_ += glyph;
    position_ += count;
  }

 private:
  void pad(size_t at) {
    out_.append(at - position_, ' ');
    position_ = at;
  }
  std::string& out_;
  size_t position_ = 0;
};

}  // namespace

std::string columnsOf(const std::string& line, size_t from, size_t count) {
  const std::vector<std::string_view> glyph = glyphs(line);
  std::string out;
  for (size_t i = from; i < glyph.size() && i < from + count; ++i) out += glyph[i];
  return out;
}

GridColumns gridColumns(const std::vector<uint32_t>& widths) {
  GridColumns columns;
  columns.widths = widths;
  for (const uint32_t w : widths) {
    columns.starts.push_back(columns.total);
    columns.total += w;
  }
  return columns;
}

TextPlace placeText(bool number, uint32_t alignment, size_t length, size_t start, size_t width,
                    size_t free, size_t next) {
  if (number) {
    // Within the column and a space before the next (left or centred
    // where the file says so).
    const size_t room = numberRoom(width);
    const ShownAlignment shown = shownAlignment(true, alignment);
    if (shown == ShownAlignment::Left) return {start, start + room};
    if (shown == ShownAlignment::Centre) return {start + (room - length) / 2, start + room};
    return {start + room - length, start + room};
  }
  switch (shownAlignment(false, alignment)) {
    case ShownAlignment::Right: {
      // Like a number, with a space after it where it fits; a wider text
      // runs on to the left, and past its column only when even that
      // is not room enough.
      const size_t end = start + width - (length < width ? 1 : 0);
      if (free + length <= end) return {end - length, end};
      return {free, next};
    }
    case ShownAlignment::Centre: {
      // Centred on its column, running on both ways over empty cells.
      const size_t twiceMiddle = start * 2 + width;
      size_t from = twiceMiddle > length ? (twiceMiddle - length) / 2 : 0;
      if (from + length > next) from = next > length ? next - length : 0;
      return {std::max(from, free), next};
    }
    case ShownAlignment::Repeat: return {start, start + width};
    case ShownAlignment::Left: break;
  }
  // Runs on over the empty cells to its right.
  return {start, next};
}

size_t TextPlace::shown(size_t length) const {
  return limit > from ? std::min(length, limit - from) : 0;
}

void composeRow(std::string& out, const std::vector<GridSlot>& slots,
                const std::vector<size_t>& filled, const GridColumns& columns) {
  Line line(out);
  for (size_t k = 0; k < filled.size(); ++k) {
    const size_t c = filled[k];
    const GridSlot& slot = slots[c];
    const size_t start = columns.starts[c];
    const size_t width = columns.widths[c];
    // The next filled column's start: what a text may run on to.
    const size_t next = k + 1 < filled.size() ? columns.starts[filled[k + 1]] : columns.total;
    // How far a text reaches left: over the empty cells after the last
    // filled column and whatever ran on from it.
    const size_t free =
        k > 0 ? std::max(line.end(), columns.starts[filled[k - 1]] + columns.widths[filled[k - 1]])
              : line.end();
    const std::vector<std::string_view> text =
        shownGlyphs(slot.number, slot.alignment, glyphs(slot.text), width);
    const TextPlace place =
        placeText(slot.number, slot.alignment, text.size(), start, width, free, next);
    line.place(place.from, text, place.limit);
  }
}

}  // namespace sc5convert
