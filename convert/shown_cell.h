// A cell as its column shows it, one rule for every output that shows a
// fixed-width text (the grid, the view, HTML) and for the alignment XLSX
// and ODS give their readers.
//
// Alignment: a number or special value right unless the file says left or
// centred; a text left unless it says right or centred, or that it repeats
// to fill its column (a label entered with the apostrophe prefix).
//
// Fit: a number keeps a space before the next column (numberRoom), so it
// is shortened to the room left (gridNumber), and shown as `#`s across
// that room where even that does not fit; a repeating label is repeated
// character by character across its column; any other text is as it is,
// the row's layout (composeRow) running it on over empty neighbours or
// cutting it at the next filled cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_text.h"

namespace sc5convert {

enum class ShownAlignment { Left, Right, Centre, Repeat };

// A text as its characters, each a UTF-8 sequence of one column; a control
// character (C0, DEL, C1) shows as "?", and a byte of no UTF-8 sequence
// (--encoding raw) is a column of its own, "?" below 0xA0.
std::vector<std::string_view> glyphs(std::string_view utf8);

// Calls `take` with each of glyphs(utf8) in turn while it returns true.
template <class Take>
void forEachGlyph(std::string_view utf8, Take take) {
  for (size_t i = 0; i < utf8.size();) {
    const size_t n = sc5host::printableLength(utf8.substr(i));
    if (n > 0) {
      if (!take(utf8.substr(i, n))) return;
      i += n;
      continue;
    }
    // A byte that may not go raw: a control shows as "?" (a C1 control in
    // UTF-8 one character); a byte of no UTF-8 sequence from 0xA0 up (a
    // letter of the code page --encoding raw leaves to the terminal) goes
    // as it is, a column of its own.
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte == 0xC2 && i + 1 < utf8.size() &&
        (static_cast<unsigned char>(utf8[i + 1]) & 0xE0) == 0x80) {
      if (!take(std::string_view("?"))) return;
      i += 2;
      continue;
    }
    if (!take(byte >= 0xA0 ? utf8.substr(i, 1) : std::string_view("?"))) return;
    ++i;
  }
}

// `number`: a number or special value, else a text; `alignment` the
// cell's FxAlign value.
ShownAlignment shownAlignment(bool number, uint32_t alignment);

// Display columns a number or special value may take in a column of
// `width`: all but the space kept before the next column.
inline size_t numberRoom(size_t width) { return width > 1 ? width - 1 : width; }

// The characters (glyphs, as grid_row's glyphs gives them) a column of
// `width` shows of a cell whose whole text is `text` (a number's shortened
// to numberRoom(width) already).
std::vector<std::string_view> shownGlyphs(bool number, uint32_t alignment,
                                          std::vector<std::string_view> text, size_t width);

// The same as one UTF-8 text: `text` itself, or a view of `made`, which it
// fills.
std::string_view shownCellText(bool number, uint32_t alignment, std::string_view text, size_t width,
                               std::string& made);

}  // namespace sc5convert
