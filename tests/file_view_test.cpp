// The interactive view's reading: rows shown after any sequence of jumps,
// sheet changes and searches, restored from marks, are the rows a straight
// read delivers; the first screen reads only itself, and a jump after the
// first pass reads at most a mark's worth of rows more than it shows.
#include "file_view.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "host_file.h"
#include "reader.h"
#include "sc5build/generator.h"
#include "support/built_module.h"

namespace {

using sc5build::Bytes;

// (sheet, row, column) -> kind, value bits, text, of every stored cell.
using Cells = std::map<std::tuple<int, int, int>, std::tuple<int, double, std::string>>;

struct Straight : sc5host::CellSink {
  Cells cells;
  std::vector<int32_t> lastRows;
  int sheet = 0;
  void sheetStart(const sc5host::SheetStart& start) override {
    sheet = start.index;
    lastRows.push_back(-1);
  }
  void cell(const sc5host::Cell& cell) override {
    if (cell.kind == sc5host::CellKind::Empty) return;
    cells[{sheet, cell.row, cell.column}] = {
        static_cast<int>(cell.kind), cell.kind == sc5host::CellKind::NotANumber ? 0 : cell.value,
        std::string(cell.text)};
    lastRows.back() = std::max(lastRows.back(), cell.row);
  }
};

Straight straightRead(const Bytes& bytes) {
  sc5host::Reader reader(builtModule(), sc5host::memoryInput(bytes));
  sc5host::Failure error;
  EXPECT_TRUE(reader.open(error)) << error.message;
  Straight straight;
  while (reader.readSheet(straight)) {
  }
  return straight;
}

void expectRowsMatch(const Cells& expected, int sheet, int32_t first,
                     const std::vector<sc5view::ViewRow>& rows) {
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const sc5view::ViewCell& cell = rows[r][c];
      const auto found =
          expected.find({sheet, first + static_cast<int32_t>(r), static_cast<int>(c)});
      if (found == expected.end()) {
        EXPECT_EQ(cell.kind, sc5host::CellKind::Empty) << sheet << " " << first + r << " " << c;
        continue;
      }
      const auto& [kind, value, text] = found->second;
      EXPECT_EQ(static_cast<int>(cell.kind), kind) << sheet << " " << first + r << " " << c;
      if (cell.kind != sc5host::CellKind::NotANumber) {
        EXPECT_EQ(cell.value, value);
      }
      EXPECT_EQ(cell.text, sc5host::toUtf8(text, sc5host::Encoding::Cp437));
    }
}

TEST(file_view, jumps_sheets_and_searches_show_what_a_straight_read_delivers) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    sc5build::GeneratorOptions options;
    options.rows = 60;
    const Bytes bytes = sc5build::generateFile(seed, options);
    const Straight straight = straightRead(bytes);
    const int sheets = static_cast<int>(straight.lastRows.size());
    // Marks every 3 or so rows, so that every request crosses several.
    sc5view::FileView view(builtModule(), sc5host::memoryInput(bytes), sc5host::Encoding::Cp437,
                           40);
    sc5host::Failure error;
    ASSERT_TRUE(view.open(error)) << error.message;
    std::mt19937 random(seed);
    std::vector<sc5view::ViewRow> rows;
    for (int step = 0; step < 200; ++step) {
      const int sheet = static_cast<int>(random() % static_cast<unsigned>(sheets + 1));
      if (!view.selectSheet(sheet)) {
        EXPECT_EQ(sheet, sheets);  // only the one past the last is refused
        EXPECT_TRUE(view.allSheetsKnown());
        continue;
      }
      const int32_t last = straight.lastRows[static_cast<size_t>(sheet)];
      const auto first = static_cast<int32_t>(random() % static_cast<unsigned>(last + 10));
      const auto count = static_cast<int32_t>(1 + random() % 12);
      view.rows(first, count, rows);
      ASSERT_EQ(rows.size(), static_cast<size_t>(count));
      expectRowsMatch(straight.cells, sheet, first, rows);
      if (step % 17 == 0) {
        int32_t row = 0, column = 0;
        const auto text = [](const sc5view::ViewCell& c) { return c.text; };
        const auto any = [](int32_t) { return true; };
        // The first text at or after the jump, found as a straight read has it.
        for (const auto& [place, cell] : straight.cells) {
          const auto& [s, r, c] = place;
          if (s != sheet || std::get<0>(cell) != static_cast<int>(sc5host::CellKind::Text) ||
              r < first || std::get<2>(cell).empty())
            continue;
          ASSERT_TRUE(view.find(std::get<2>(cell), first, -1, text, any, row, column));
          EXPECT_LE(std::make_pair(row, column), std::make_pair(r, c));
          break;
        }
      }
    }
  }
}

TEST(file_view, the_first_screen_reads_itself_and_a_jump_a_mark_at_most) {
  sc5build::GeneratorOptions options;
  options.sheets = 1;
  options.rows = 3000;
  options.columns = 12;
  const Bytes bytes = sc5build::generateFile(7, options);
  const Straight straight = straightRead(bytes);
  sc5view::FileView view(builtModule(), sc5host::memoryInput(bytes), sc5host::Encoding::Cp437);
  sc5host::Failure error;
  ASSERT_TRUE(view.open(error)) << error.message;
  std::vector<sc5view::ViewRow> rows;
  view.rows(0, 40, rows);
  EXPECT_EQ(view.rowsRead(), 40);
  view.readToEnd();
  ASSERT_TRUE(view.endKnown());
  EXPECT_EQ(view.rowsSeen(), straight.lastRows[0] + 1);
  std::mt19937 random(3);
  for (int jump = 0; jump < 50; ++jump) {
    const auto first = static_cast<int32_t>(random() % static_cast<unsigned>(view.rowsSeen()));
    const int64_t before = view.rowsRead();
    view.rows(first, 40, rows);
    EXPECT_LE(view.rowsRead() - before, view.rowsPerMark() + 40) << first;
    expectRowsMatch(straight.cells, 0, first, rows);
  }
}

}  // namespace
