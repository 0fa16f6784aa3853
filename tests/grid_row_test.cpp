// The grid's row layout: numbers keep a space before the next column,
// texts run on over empty neighbours by their alignment and stop at the
// next filled cell.
#include "grid_row.h"

#include <gtest/gtest.h>

#include "encoding.h"
#include "sc5filter.h"

namespace {

using sc5convert::GridSlot;

struct Placed {
  size_t column;
  GridSlot slot;
};

std::string row(const std::vector<Placed>& cells) {
  std::vector<GridSlot> slots(3);
  std::vector<size_t> filled;
  for (const Placed& p : cells) {
    slots[p.column] = p.slot;
    filled.push_back(p.column);
  }
  std::string out;
  sc5convert::composeRow(out, slots, filled, sc5convert::gridColumns({10, 10, 10}));
  return out;
}

GridSlot number(const char* text) { return {true, FxAlignRight, text}; }
GridSlot text(uint32_t alignment, const char* text) { return {false, alignment, text}; }

TEST(grid_row, cells_by_alignment_and_run_on) {
  // Numbers are set in nine of their ten characters: "42" follows seven spaces and ends at the
  // ninth. The 13 characters of "1.5 (revised)" end where column 1 does, at 20, and so begin at 7,
  // inside column 0. With column 0 filled the same text begins at 10 and runs on to the right
  // instead. The centred text has 16 characters around the middle of column 1, 15, and so begins
  // at 7 too.
  const struct {
    const char* what;
    std::vector<Placed> cells;
    const char* line;
  } cases[] = {
      {"a number keeps a space", {{0, number("42")}}, "       42"},
      {"a number that does not fit", {{0, number("#########")}}, "#########"},
      {"a right text runs on to the left",
       {{1, text(FxAlignRight, "1.5 (revised)")}},
       "       1.5 (revised)"},
      {"... but not over a filled cell",
       {{0, number("2.89E-04")}, {1, text(FxAlignRight, "1.5 (revised)")}},
       " 2.89E-04 1.5 (revised)"},
      {"a centred text spreads both ways",
       {{1, text(FxAlignCentre, "centre me please")}},
       "       centre me please"},
      {"a left text stops at the next filled cell",
       {{0, text(FxAlignLeft, "a long label here")}, {1, number("1")}},
       "a long lab        1"},
      {"a repeating label fills its column",
       {{2, text(FxAlignRepeat, "=-")}},
       "                    =-=-=-=-=-"},
  };
  for (const auto& c : cases) EXPECT_EQ(row(c.cells), c.line) << c.what;
}

// What a text shows as on the grid and in the view: one column a
// character, a control (C0, DEL, C1 in either form) as "?", and a byte of
// no UTF-8 sequence (--encoding raw) a column of its own, "?" when it is an
// 8-bit control.
TEST(grid_row, glyphs_show_no_control_raw) {
  const struct {
    const char* what;
    std::string_view text;
    std::vector<std::string_view> shown;
  } cases[] = {
      {"letters", "a\xc3\xa9\xe2\x82\xac", {"a", "\xc3\xa9", "\xe2\x82\xac"}},
      {"escape, bell and DEL", "\x1b]\x07\x7f", {"?", "]", "?", "?"}},
      {"C1 as UTF-8",
       "\xc2\x9b"
       "2J",
       {"?", "2", "J"}},
      {"a one-byte CSI after a letter",
       "a\x9b"
       "2J",
       {"a", "?", "2", "J"}},
      {"raw Latin-1 letters", "caf\xe9\xa0\xff", {"c", "a", "f", "\xe9", "\xa0", "\xff"}},
      {"a raw lead byte before a C1 byte", "\xc2\x9b\xc2", {"?", "\xc2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sc5convert::glyphs(c.text), c.shown);
  }
}

// A cell's text as its column shows it, the one rule of the grid, the view
// and HTML: a number in its room (the column less the space before the
// next), #s across the room where it does not fit; a repeating label
// character by character across the whole column; other texts as they are.
TEST(grid_row, a_cell_as_its_column_shows_it) {
  const struct {
    const char* what;
    bool number;
    uint32_t alignment;
    std::string_view text;
    size_t width;
    std::string_view shown;
  } cases[] = {
      {"a number in its room", true, FxAlignRight, "12345", 6, "12345"},
      {"a number filling the column has no room", true, FxAlignRight, "123456", 6, "#####"},
      {"a special value too wide", true, FxAlignRight, "#ERR", 4, "###"},
      {"a column of one keeps no space", true, FxAlignRight, "7", 1, "7"},
      {"more bytes than its room, as many characters", true, FxAlignRight,
       "\xc2\xa3"
       "1.5",
       5,
       "\xc2\xa3"
       "1.5"},
      {"a repeating label in part copies", false, FxAlignRepeat, "=-+", 7, "=-+=-+="},
      {"a repeating label by characters", false, FxAlignRepeat, "\xc3\xa9-", 3,
       "\xc3\xa9-\xc3\xa9"},
      {"a repeating label wider than its column", false, FxAlignRepeat, "abcdef", 4, "abcd"},
      {"an empty repeating label", false, FxAlignRepeat, "", 4, ""},
      {"a text wider than its column is left to the row", false, FxAlignLeft, "abcdefgh", 4,
       "abcdefgh"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string made;
    EXPECT_EQ(sc5convert::shownCellText(c.number, c.alignment, c.text, c.width, made), c.shown);
  }
}

// A text in a code page shows a character a byte, which HTML takes its
// length by without converting it.
TEST(grid_row, a_code_page_byte_is_one_glyph) {
  for (const sc5host::Encoding encoding :
       {sc5host::Encoding::Cp437, sc5host::Encoding::Cp850, sc5host::Encoding::Latin1}) {
    for (int byte = 0; byte < 256; ++byte) {
      SCOPED_TRACE(byte);
      const std::string text(1, static_cast<char>(byte));
      EXPECT_EQ(sc5convert::glyphs(sc5host::toUtf8(text, encoding)).size(), 1u);
    }
  }
}

}  // namespace
