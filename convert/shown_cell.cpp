/*
 * Turns a cell's text and alignment into what its column displays. The text is split into
 * one-column characters, then passed through, repeated or replaced by #s, and shownCellText joins
 * them again only where byte count or alignment says the result may differ.
 */
#include "shown_cell.h"

#include <vector>

#include "sc5filter.h"

namespace sc5convert {

std::vector<std::string_view> glyphs(std::string_view utf8) {
  std::vector<std::string_view> out;
  out.reserve(utf8.size());
  forEachGlyph(utf8, [&](std::string_view glyph) {
    out.push_back(glyph);
    return true;
  });
  return out;
}

// A number marked to repeat falls to Right, as only Centre and Left are honoured for numbers.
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
    // Width 8 leaves room 7, so eight characters become seven #s.
    if (text.size() > room) text.assign(room, "#");
    return text;
  }
  if (alignment != FxAlignRepeat || text.empty()) return text;
  std::vector<std::string_view> repeated(width);
  // "AB" at width 5 gives "ABABA"; the modulo needs the empty text returned above.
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
