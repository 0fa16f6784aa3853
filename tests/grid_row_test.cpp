// The grid's row layout: numbers keep a space before the next column,
// texts run on over empty neighbours by their alignment and stop at the
// next filled cell.
#include "grid_row.h"

#include <gtest/gtest.h>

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

}  // namespace
