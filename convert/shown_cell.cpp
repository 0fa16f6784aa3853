#include "shown_cell.h"

#include <vector>

#include "sc5filter.h"
#include "terminal_text.h"

namespace sc5convert {

std::vector<std::string_view> glyphs(std::string_view utf8) {
  std::vector<std::string_view> out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const size_t n = sc5host::printableLength(utf8.substr(i));
    if (n > 0) {
      out.push_back(utf8.substr(i, n));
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
      out.push_back("?");
      i += 2;
      continue;
    }
    out.push_back(byte >= 0xA0 ? utf8.substr(i, 1) : "?");
    ++i;
  }
  return out;
}

ShownAlignment shownAlignment(bool number, uint32_t alignment) {
  if (alignment == FxAlignCentre) return ShownAlignment::Centre;
  if (number) return alignment == FxAlignLeft ? ShownAlignment::Left : ShownAlignment::Right;
  if (alignment == FxAlignRight) return ShownAlignment::Right;
  return alignment == FxAlignRepeat ? ShownAlignment::Repeat : ShownAlignment::Left;
}

std::vector<std::string_view> shownGlyphs(bool number, uint32_t alignment,
                                          std::vector<std::string_view> text, size_t width) {
  if (number) {
    const size_t room = numberRoom(width);
    if (text.size() > room) text.assign(room, "#");
    return text;
  }
  if (alignment != FxAlignRepeat || text.empty()) return text;
  std::vector<std::string_view> repeated(width);
  for (size_t i = 0; i < width; ++i) repeated[i] = text[i % text.size()];
  return repeated;
}

std::string_view shownCellText(bool number, uint32_t alignment, std::string_view text, size_t width,
                               std::string& made) {
  // A number no wider than its bytes, or a text not repeated, is as it is.
  if (number ? text.size() <= numberRoom(width) : alignment != FxAlignRepeat) return text;
  made.clear();
  for (const std::string_view glyph : shownGlyphs(number, alignment, glyphs(text), width))
    made += glyph;
  return made;
}

}  // namespace sc5convert
