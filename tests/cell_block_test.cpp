// The compact cell records give back every cell as recorded: numbers of
// any bits, special values, texts of any size (the arena growing past its
// first size), through the recent looks and the general way alike; a block
// takes 256 looks and refuses the next; a cleared block starts afresh.
#include "cell_block.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using sc5host::Cell;
using sc5host::CellBlock;
using sc5host::CellKind;
using sc5host::Display;

void expectSame(const Cell& got, const Cell& want) {
  EXPECT_EQ(got.row, want.row);
  EXPECT_EQ(got.column, want.column);
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.alignment, want.alignment);
  EXPECT_EQ(got.display.kind, want.display.kind);
  EXPECT_EQ(got.display.flags, want.display.flags);
  EXPECT_EQ(got.display.param, want.display.param);
  EXPECT_EQ(got.text, want.text);
  EXPECT_EQ(std::bit_cast<uint64_t>(got.value), std::bit_cast<uint64_t>(want.value));
}

// Records `cell` the way the reader does: the fast path first.
bool record(CellBlock& block, const Cell& cell) {
  if (cell.kind == CellKind::Text)
    return block.addTextRecent(cell.row, cell.column, cell.alignment, cell.text.data(),
                               static_cast<uint32_t>(cell.text.size())) ||
           block.addText(cell.row, cell.column, cell.alignment, cell.text);
  const auto bits = std::bit_cast<uint64_t>(cell.value);
  return block.addRecent(cell.row, cell.column, cell.kind, cell.alignment, cell.display, bits) ||
         block.add(cell.row, cell.column, cell.kind, cell.alignment, cell.display, bits);
}

TEST(cell_block, gives_back_every_cell_as_recorded) {
  std::vector<std::string> texts = {"", "Rent", std::string(254, 'x'), std::string("a\0b", 3)};
  texts.push_back(std::string(10000, 'y'));  // past the arena's first size
  std::vector<Cell> cells;
  for (int i = 0; i < 3000; ++i) {
    Cell cell;
    cell.row = i / 7 - (i == 5 ? 40000 : 0);
    cell.column = i % 7 == 0 ? 0xFFFF : i % 300;
    switch (i % 5) {
      case 0:
        cell.kind = CellKind::Text;
        cell.text = texts[static_cast<size_t>(i / 5) % texts.size()];
        cell.alignment = static_cast<uint32_t>(i % 3);
        break;
      case 1:
        cell.kind = CellKind::Infinity;
        cell.value = i % 2 ? HUGE_VAL : -HUGE_VAL;
        break;
      case 2:
        cell.kind = CellKind::NotANumber;
        cell.value = std::nan("7");
        break;
      case 3: cell.kind = CellKind::Error; break;
      default:
        cell.kind = CellKind::Number;
        cell.value = i * 1.25 - 1e300 * (i % 2);
        cell.alignment = 2;
        cell.display = {static_cast<uint32_t>(i % 8), static_cast<uint32_t>(i % 3) * 0xA0000,
                        static_cast<uint32_t>(i % 16)};
    }
    cells.push_back(cell);
  }
  CellBlock block(cells.size());
  for (const Cell& cell : cells) ASSERT_TRUE(record(block, cell));
  ASSERT_EQ(block.size(), cells.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    SCOPED_TRACE(i);
    expectSame(block.cell(i), cells[i]);
  }
  // Cleared, the block records afresh.
  block.clear();
  EXPECT_TRUE(block.empty());
  ASSERT_TRUE(record(block, cells[3]));
  expectSame(block.cell(0), cells[3]);
}

TEST(cell_block, refuses_a_cell_past_its_room_and_its_looks) {
  CellBlock small(2);
  Cell cell;
  cell.kind = CellKind::Number;
  EXPECT_TRUE(record(small, cell));
  EXPECT_TRUE(record(small, cell));
  EXPECT_FALSE(record(small, cell));
  EXPECT_EQ(small.size(), 2u);

  CellBlock block(1000);
  for (uint32_t look = 0; look < 256; ++look) {
    cell.display.param = look;
    ASSERT_TRUE(record(block, cell)) << look;
  }
  cell.display.param = 256;
  EXPECT_FALSE(record(block, cell));
  cell.display.param = 17;  // a look it has
  EXPECT_TRUE(record(block, cell));
  for (size_t i = 0; i < 256; ++i) EXPECT_EQ(block.cell(i).display.param, i);
  EXPECT_EQ(block.cell(256).display.param, 17u);
}

}  // namespace
