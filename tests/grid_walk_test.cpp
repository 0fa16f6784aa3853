// The grid walk: empty cells before stored ones, the extra grid position
// lastColumn + 1, ranges, implied columns, row records, the end kinds and
// the move to the next sheet.
#include <gtest/gtest.h>

#include <algorithm>

#include "state/blocks.h"
#include "support/read_sizes.h"
#include "support/recording_host.h"

namespace {

using namespace sc5build;
using namespace sc5test;

// The log line of a number without display attributes; align=2 is what it gets when no row format
// says otherwise.
std::string number(int n) {
  return "Number " + std::to_string(n) + " kind=0 flags=0x0 param=0x0 align=2";
}

// The walk's lines: everything after the first section announcement.
std::vector<std::string> walk(RecordingHost& host) {
  // The log must hold a ColumnsEnd line, since the lines are taken from the one after it.
  host.readAll();
  const auto end = std::find(host.log.begin(), host.log.end(), "ColumnsEnd");
  return std::vector<std::string>(end + 1, host.log.end());
}

// Each empty position logs two lines, the cell and the break after it.
std::vector<std::string> empties(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.insert(out.end(), {"Empty", "Break 4 0"});
  return out;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One sheet with the range its host answers; first and last are grid positions, both inclusive,
// and last may lie beyond the grid.
struct RangeCase {
  const char* what;
  uint16_t columns;
  uint16_t first, last;
  std::vector<Record> cells;
  std::vector<std::string> expected;
};

// Each test runs once per read size, so that records split between reads at different places must
// give the same log.
class grid_walk : public ReadSizes {};
INSTANTIATE_TEST_SUITE_P(read_sizes, grid_walk, kReadSizes);

TEST_P(grid_walk, empty_cells_up_to_each_stored_cell_and_none_after_the_last) {
  // A row has one position more than it has columns, so four columns give positions 0 to 4. With
  // the range 0 to 3, the cell at row 2, column 1 comes after 2 * 4 + 1 = 9 empty ones; with 0 to
  // 4, after 2 * 5 + 1 = 11. As signed 16-bit numbers, rows 0x8000 and 0xFFFF are -32768 and -1,
  // before the first row of the grid, so their cells are never delivered.
  const RangeCase cases[] = {
      {"nine empty cells",
       4,
       0,
       3,
       {row(2), cellAt(1, numberBody(7))},
       empties(9) + std::vector<std::string>{number(7), "Break 4 0", "Break 2 0"}},
      {"range reaching position lastColumn + 1",
       4,
       0,
       4,
       {row(2), cellAt(1, numberBody(7))},
       empties(11) + std::vector<std::string>{number(7), "Break 4 0", "Break 2 0"}},
      {"stored cells in range 2 to 5",
       11,
       2,
       5,
       {row(0), cellAt(0, numberBody(0)), cellAt(1, numberBody(1)), cellAt(2, numberBody(2)),
        cellAt(3, numberBody(3))},
       {number(2), "Break 4 0", number(3), "Break 4 0", "Break 2 0"}},
      {"implied columns in a later row",
       11,
       2,
       5,
       {row(1), nextCell(numberBody(0)), nextCell(numberBody(1)), nextCell(numberBody(2)),
        nextCell(numberBody(3))},
       empties(4) +
           std::vector<std::string>{number(2), "Break 4 0", number(3), "Break 4 0", "Break 2 0"}},
      {"next cell after a column byte",
       11,
       0,
       0xFFFF,
       {row(0), cellAt(5, numberBody(5)), nextCell(numberBody(6))},
       empties(5) +
           std::vector<std::string>{number(5), "Break 4 0", number(6), "Break 4 0", "Break 2 0"}},
      {"rows of 32768 and more read as negative and are passed over",
       1,
       0,
       1,
       {row(0x8000), cellAt(0, numberBody(8)), row(0xFFFF), nextCell(numberBody(9)), row(1),
        cellAt(0, numberBody(1))},
       empties(2) + std::vector<std::string>{number(1), "Break 4 0", "Break 2 0"}},
      {"a cell beyond the row's positions is passed over",
       2,
       0,
       0xFFFF,
       {row(0), cellAt(9, numberBody(9)), row(1), cellAt(0, numberBody(1))},
       empties(3) + std::vector<std::string>{number(1), "Break 4 0", "Break 2 0"}},
      {"a range beyond the grid ends the sheet",
       4,
       50,
       60,
       {row(0), cellAt(0, numberBody(1))},
       {"Break 2 0"}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingHost host(singleSheet(c.cells, 100, c.columns));
    host.file.readSize = GetParam();
    host.answerRange = true;
    host.first = c.first;
    host.last = c.last;
    host.registerRoutines();
    expectLog(walk(host), c.expected);
  }
}

TEST_P(grid_walk, row_record_of_length_one_keeps_the_row_and_resets_the_rest) {
  // Row format 0xC0 centres numbers; the short RowRecord drops it.
  RecordingHost host(singleSheet(
      {row(0, 0xC0), cellAt(0, numberBody(1)), Record{17, {5}}, cellAt(2, numberBody(2))}, 1, 3));
  host.file.readSize = GetParam();
  host.logBreaks = false;
  // The second number still belongs to row 0: one Empty for column 1 stands between them. Had the
  // short record moved the row, the rest of row 0 and the rows between would appear as Empty too.
  // The alignment falls from 3 back to 2.
  expectLog(walk(host),
            {"Number 1 kind=0 flags=0x0 param=0x0 align=3", "Empty", number(2), "Break 2 0"});
}

TEST_P(grid_walk, empty_range_offers_the_end_kind_and_changes_nothing) {
  FilePlan plan;
  plan.sheets = {Sheet{{}, {row(0), cellAt(0, numberBody(1))}}, Sheet{{}, {}}};
  RecordingHost host(build(plan));
  host.file.readSize = GetParam();
  host.answerRange = true;
  // First above last makes the range empty. The read reports kind 3, as a sheet follows, but must
  // leave the walk where it was.
  host.first = 5;
  host.last = 4;
  host.registerRoutines();
  ASSERT_EQ(host.open(), FxOk);
  host.read();
  expectLog(host.log, {"Break 3 0"});
  EXPECT_EQ(host.proc->state.sheetIndex, 0);
  host.first = 0;
  host.last = 0xFFFF;
  host.read();
  // log[0] is still the break from the empty range; the cell of sheet 0 comes next, so nothing was
  // consumed.
  EXPECT_EQ(host.log[1], number(1));
}

TEST_P(grid_walk, sheets_end_with_kind_3_then_2_and_the_walk_moves_on) {
  FilePlan plan;
  plan.columns = 1;
  plan.sheets = {Sheet{{}, {}}, Sheet{{sheetDefaults(4, 1, 0)}, {row(0), cellAt(0, numberBody(2))}},
                 Sheet{{}, {row(0), cellAt(0, numberBody(3))}, false}};
  RecordingHost host(build(plan));
  host.file.readSize = GetParam();
  ASSERT_EQ(host.open(), FxOk);
  FilterState& s = host.proc->state;
  host.read();  // sheet 0 holds no cell
  expectLog(host.log, {"Break 3 0"});
  // The walk has moved on to sheet 1, at its first position and with no row record read, while
  // loadedSheet still names sheet 0.
  EXPECT_EQ(s.sheetIndex, 1);
  EXPECT_EQ(s.gridRow, 0);
  EXPECT_EQ(s.gridColumn, 0);
  EXPECT_EQ(s.recordRow, -1);
  EXPECT_EQ(s.loadedSheet, 0);
  host.log.clear();
  host.logBreaks = false;
  host.readRemaining();
  // Picks each sheet's cell and the end after it; the five lines in front of each pair are not
  // compared here.
  const std::vector<std::string> cells = {host.log[5], host.log[6], host.log[12], host.log[13]};
  expectLog(cells,
            {number(2), "Break 3 0", number(3), "Break 2 0"});  // the file's end ends sheet 2
  host.log.clear();
  // The index stays at 2, the last sheet, rather than growing with each further read.
  host.read();  // after the last sheet nothing moves
  expectLog(host.log, {"Break 2 0"});
  EXPECT_EQ(s.sheetIndex, 2);
}

TEST_P(grid_walk, a_range_beyond_the_grid_ends_the_sheet_and_moves_on) {
  FilePlan plan;
  plan.columns = 4;
  plan.sheets = {Sheet{{}, {row(0), cellAt(0, numberBody(1)), row(3), cellAt(2, numberBody(2))}},
                 Sheet{{sheetDefaults(5, 1, 0)}, {row(1), cellAt(1, numberBody(3))}}};
  RecordingHost host(build(plan));
  host.file.readSize = GetParam();
  host.answerRange = true;
  // Four columns give positions 0 to 4, so 6 to 9 holds none of them. The sheet ends without a
  // cell or an Empty, and the walk still has to pass over its unread records.
  host.first = 6;  // lastColumn + 2
  host.last = 9;
  host.registerRoutines();
  ASSERT_EQ(host.open(), FxOk);
  host.read();
  expectLog(host.log, {"Break 3 0"});
  EXPECT_EQ(host.proc->state.sheetIndex, 1);
  EXPECT_EQ(host.proc->state.recordRow, -1);
  // The walk stands after sheet 0's SheetEndRecord: sheet 1 reads as usual.
  host.first = 0;
  host.last = 0xFFFF;
  host.section();
  host.log.clear();
  host.logBreaks = false;
  host.read();
  // Six empty cells: the five positions of row 0, then column 0 of row 1, before the cell at
  // column 1.
  expectLog(host.log,
            {"Empty", "Empty", "Empty", "Empty", "Empty", "Empty", number(3), "Break 2 0"});
}

TEST_P(grid_walk, sheet_end_record_sets_the_row_count_past_the_last_row) {
  RecordingHost host(singleSheet({row(0), cellAt(0, numberBody(1))}, 30, 1));
  host.file.readSize = GetParam();
  host.readAll();
  // The only stored row is 0, so 30 can come only from the sheet's row count.
  EXPECT_EQ(host.proc->state.recordRow, 30);
}

TEST_P(grid_walk, a_cell_beyond_the_last_row_cannot_hold_the_walk_forever) {
  // Row 32767 is the last row there is; a cell there beyond the row's grid
  // positions is never reached and the walk ends instead of wrapping around.
  RecordingHost host(singleSheet(
      {row(32767), cellAt(255, numberBody(1)), row(32767), nextCell(numberBody(2))}, 100, 4));
  host.file.readSize = GetParam();
  host.logBreaks = false;
  host.readAll(10);
  const auto emptyCells = std::count(host.log.begin(), host.log.end(), "Empty");
  // Rows 0 to 32767 with five positions each, 163840 in all, and each one Empty: neither stored
  // cell may be delivered.
  EXPECT_EQ(emptyCells, 32768 * 5);
  EXPECT_EQ(host.log.back(), "Break 2 0");
}

}  // namespace

namespace {

using namespace sc5build;
using namespace sc5test;

TEST_P(grid_walk, reading_after_the_last_sheet_end_delivers_only_the_end_again) {
  RecordingHost host(
      singleSheet({row(0), cellAt(0, numberBody(1)), row(2), cellAt(1, numberBody(2))}));
  host.file.readSize = GetParam();
  host.readAll();
  // Makes sure the walk has really reached the end, so that the read below starts from there.
  ASSERT_EQ(host.endKind, FxBreakLastSheetEnd);
  host.log.clear();
  host.read();
  expectLog(host.log, {"Break 2 0"});
}

}  // namespace
