// The interactive view's reading: rows shown after any sequence of jumps,
// sheet changes and searches, restored from marks, are the rows a straight
// read delivers; the first screen reads only itself, and a jump after the
// first pass reads at most a mark's worth of rows more than it shows.
// Scans visit exactly the stored cells of their rows; the sheet count is
// the directory's from the start; reading ahead learns every sheet and
// where a cut file ends, as the converters say it.
#include "file_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "host_file.h"
#include "reader.h"
#include "sc5build/generator.h"
#include "support/built_module.h"

namespace {

using sc5build::Bytes;

// (sheet, row, column) -> kind, value bits, text, display, of every stored cell.
using Cells =
    std::map<std::tuple<int, int, int>,
             std::tuple<int, double, std::string, std::tuple<uint32_t, uint32_t, uint32_t>>>;

// Collects the expected contents of the file, keyed so that iterating over the map goes by sheet,
// then row, then column. The scan and search tests rely on that order.
struct Straight : sc5host::CellSink {
  Cells cells;
  std::vector<int32_t> lastRows;
  int sheet = 0;
  void sheetStart(const sc5host::SheetStart& start) override {
    sheet = start.index;
    // One entry per sheet, -1 until a cell is stored, so lastRows + 1 is the row count even for a
    // sheet without cells: 0. It also gives lastRows.back() in cell() an element to update, so
    // sheetStart has to come before a sheet's first cell.
    lastRows.push_back(-1);
  }
  void cell(const sc5host::Cell& cell) override {
    if (cell.kind == sc5host::CellKind::Empty) return;
    // The value of a NotANumber cell is replaced by 0, because a NaN compares unequal even to
    // itself.
    cells[{sheet, cell.row, cell.column}] = {
        static_cast<int>(cell.kind),
        cell.kind == sc5host::CellKind::NotANumber ? 0 : cell.value,
        std::string(cell.text),
        {cell.display.kind, cell.display.flags, cell.display.param}};
    lastRows.back() = std::max(lastRows.back(), cell.row);
  }
};

// Adds the sheet at which the reader found the file cut, which is known only once the sheets have
// been read.
struct StraightRead : Straight {
  int truncatedSheet = -1;
};

StraightRead straightRead(const Bytes& bytes) {
  sc5host::Reader reader(builtModule(), sc5host::memoryInput(bytes));
  sc5host::Failure error;
  EXPECT_TRUE(reader.open(error)) << error.message;
  StraightRead straight;
  // The sink does all the work during the call; the loop ends when readSheet returns false.
  while (reader.readSheet(straight)) {
  }
  straight.truncatedSheet = reader.truncatedSheet();
  return straight;
}

// Element r of rows stands for sheet row first + r. Each shown cell is looked up in expected, so
// cells shown but not stored are caught as well as wrong ones; stored cells in columns beyond the
// width of a shown row are not looked for.
void expectRowsMatch(const Cells& expected, int sheet, int32_t first,
                     const std::vector<sc5host::ViewRow>& rows) {
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const sc5host::ViewCell& cell = rows[r][c];
      const auto found =
          expected.find({sheet, first + static_cast<int32_t>(r), static_cast<int>(c)});
      // A place without a stored cell has to show as Empty, also in rows past the end of the
      // sheet.
      if (found == expected.end()) {
        EXPECT_EQ(cell.kind, sc5host::CellKind::Empty) << sheet << " " << first + r << " " << c;
        continue;
      }
      const auto& [kind, value, text, display] = found->second;
      EXPECT_EQ(static_cast<int>(cell.kind), kind) << sheet << " " << first + r << " " << c;
      // The expected value is only a placeholder for NotANumber, so the kind alone is compared.
      if (cell.kind != sc5host::CellKind::NotANumber) {
        EXPECT_EQ(cell.value, value);
      }
      // The straight read keeps text as the file's bytes, while the view hands out UTF-8, so the
      // expected text is converted before comparing.
      EXPECT_EQ(cell.text, sc5host::toUtf8(text, sc5host::Encoding::Cp437));
      // The row's display attributes too, which a position record does not carry.
      EXPECT_EQ(std::make_tuple(cell.display.kind, cell.display.flags, cell.display.param), display)
          << sheet << " " << first + r << " " << c;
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
    sc5host::FileView view(builtModule(), sc5host::memoryInput(bytes), sc5host::Encoding::Cp437,
                           40);
    sc5host::Failure error;
    ASSERT_TRUE(view.open(error)) << error.message;
    std::mt19937 random(seed);
    std::vector<sc5host::ViewRow> rows;
    for (int step = 0; step < 200; ++step) {
      // The range runs from 0 to sheets inclusive, so one index past the last sheet comes up too.
      // Refusing it requires knowing that no further sheet exists, hence the check of
      // allSheetsKnown.
      const int sheet = static_cast<int>(random() % static_cast<unsigned>(sheets + 1));
      if (!view.selectSheet(sheet)) {
        EXPECT_EQ(sheet, sheets);  // only the one past the last is refused
        EXPECT_TRUE(view.allSheetsKnown());
        continue;
      }
      const int32_t last = straight.lastRows[static_cast<size_t>(sheet)];
      // Jumps reach up to nine rows past the last stored one. The divisor stays positive for an
      // empty sheet: with last = -1 it is 9, giving rows 0 to 8.
      const auto first = static_cast<int32_t>(random() % static_cast<unsigned>(last + 10));
      const auto count = static_cast<int32_t>(1 + random() % 12);
      view.rows(first, count, rows);
      // The view returns as many rows as asked for, filling up past the end with empty ones.
      ASSERT_EQ(rows.size(), static_cast<size_t>(count));
      expectRowsMatch(straight.cells, sheet, first, rows);
      if (step % 17 == 0) {
        int32_t row = 0, column = 0;
        const auto text = [](const sc5host::ViewCell& c) { return c.text; };
        const auto any = [](int32_t) { return true; };
        // The first text at or after the jump, found as a straight read has it.
        for (const auto& [place, cell] : straight.cells) {
          const auto& [s, r, c] = place;
          if (s != sheet || std::get<0>(cell) != static_cast<int>(sc5host::CellKind::Text) ||
              r < first || std::get<2>(cell).empty())
            continue;
          // The start column -1 lies before column 0, so a match in the very first cell of row
          // first must still be found.
          ASSERT_TRUE(view.find(std::get<2>(cell), first, -1, text, any, row, column));
          // An earlier match is accepted, since another cell may match the same text; a later one
          // would mean that the search passed over this cell.
          EXPECT_LE(std::make_pair(row, column), std::make_pair(r, c));
          break;
        }
      }
    }
  }
}

// A jump restores the nearest mark whose first stored row after it lies
// before the rows shown (see FileView): at most two marks' worth of rows.
TEST(file_view, the_first_screen_reads_itself_and_a_jump_two_marks_at_most) {
  sc5build::GeneratorOptions options;
  options.sheets = 1;
  options.rows = 3000;
  options.columns = 12;
  const Bytes bytes = sc5build::generateFile(7, options);
  const Straight straight = straightRead(bytes);
  // No mark spacing is given, so the default applies and rowsPerMark() supplies the figure for the
  // bound below.
  sc5host::FileView view(builtModule(), sc5host::memoryInput(bytes), sc5host::Encoding::Cp437);
  sc5host::Failure error;
  ASSERT_TRUE(view.open(error)) << error.message;
  std::vector<sc5host::ViewRow> rows;
  view.rows(0, 40, rows);
  EXPECT_EQ(view.rowsRead(), 40);
  // The full pass comes first because the bound on jumps holds only once marks cover the whole
  // sheet.
  view.readToEnd();
  ASSERT_TRUE(view.endKnown());
  EXPECT_EQ(view.rowsSeen(), straight.lastRows[0] + 1);
  std::mt19937 random(3);
  for (int jump = 0; jump < 50; ++jump) {
    const auto first = static_cast<int32_t>(random() % static_cast<unsigned>(view.rowsSeen()));
    const int64_t before = view.rowsRead();
    view.rows(first, 40, rows);
    // The difference counts only the rows read for this jump. If marks were 100 rows apart, a
    // screen of 40 rows could cost at most 240.
    EXPECT_LE(view.rowsRead() - before, 2 * view.rowsPerMark() + 40) << first;
    expectRowsMatch(straight.cells, 0, first, rows);
  }
}

TEST(file_view, a_scan_visits_the_stored_cells_of_its_rows_and_stops_where_told) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    sc5build::GeneratorOptions options;
    options.rows = 80;
    options.sheets = 1;
    const Bytes bytes = sc5build::generateFile(seed, options);
    const Straight straight = straightRead(bytes);
    sc5host::FileView view(builtModule(), sc5host::memoryInput(bytes), sc5host::Encoding::Cp437,
                           40);
    sc5host::Failure error;
    ASSERT_TRUE(view.open(error)) << error.message;
    std::mt19937 random(seed);
    std::vector<sc5host::ViewRow> rows;
    for (int step = 0; step < 60; ++step) {
      // With 80 rows asked of the generator, starts up to 119 also give ranges partly or wholly
      // past the end, which must finish without visiting a cell there.
      const auto first = static_cast<int32_t>(random() % 120);
      const auto last = first + static_cast<int32_t>(random() % 50);
      std::vector<std::tuple<int, int, int>> visited, expected;
      const sc5host::FileView::Visitor all = [&](const sc5host::Cell& cell) {
        // The place is recorded with sheet 0, the only one in this file, so that it compares equal
        // to the keys of the straight read.
        visited.emplace_back(0, cell.row, cell.column);
        return true;
      };
      ASSERT_EQ(view.scan(first, last, all), sc5host::FileView::ScanEnd::Finished);
      for (const auto& [place, cell] : straight.cells)
        if (std::get<1>(place) >= first && std::get<1>(place) <= last) expected.push_back(place);
      // Comparing whole vectors checks the order too, and that no cell is visited twice; both ends
      // of the range are inclusive.
      EXPECT_EQ(visited, expected) << first << ".." << last;
      // With at least two cells the middle index is 1 or more, so the scan always passes a cell
      // before it is stopped.
      if (expected.size() < 2) continue;
      // Stopped at a cell inside a row: the rows shown from that row on
      // are still whole.
      const auto stopAt = expected[expected.size() / 2];
      const sc5host::FileView::Visitor untilThere = [&](const sc5host::Cell& cell) {
        return std::make_tuple(0, cell.row, cell.column) != stopAt;
      };
      // A visitor returning false gives Stopped, not Finished, even if the range held nothing more
      // after that cell.
      ASSERT_EQ(view.scan(first, last, untilThere), sc5host::FileView::ScanEnd::Stopped);
      view.rows(std::get<1>(stopAt), 3, rows);
      expectRowsMatch(straight.cells, 0, std::get<1>(stopAt), rows);
    }
  }
}

// A list of rows in any order (repeats, rows past the sheet's end and off
// the grid among them) reads as each row alone, and a scan of a list
// visits exactly its rows' stored cells; rows near one another are read by
// one pass, not a restore each.
TEST(file_view, row_lists_read_and_scan_exactly_their_rows) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    sc5build::GeneratorOptions options;
    options.rows = 200;
    options.sheets = 1;
    const Bytes bytes = sc5build::generateFile(seed, options);
    const Straight straight = straightRead(bytes);
    sc5host::FileView view(builtModule(), sc5host::memoryInput(bytes), sc5host::Encoding::Cp437,
                           40);
    sc5host::Failure error;
    ASSERT_TRUE(view.open(error)) << error.message;
    std::mt19937 random(seed);
    std::vector<sc5host::ViewRow> rows, one;
    for (int step = 0; step < 30; ++step) {
      std::vector<int32_t> list;
      const auto n = 1 + random() % 25;
      for (unsigned i = 0; i < n; ++i) list.push_back(static_cast<int32_t>(random() % 230));
      if (step % 5 == 0) list.push_back(list.front());
      if (step % 7 == 0) list.push_back(sc5host::kMaxRows);
      view.rowList(list, rows);
      ASSERT_EQ(rows.size(), list.size());
      for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] >= sc5host::kMaxRows) {
          for (const sc5host::ViewCell& cell : rows[i])
            EXPECT_EQ(cell.kind, sc5host::CellKind::Empty);
          continue;
        }
        one.assign(1, rows[i]);
        expectRowsMatch(straight.cells, 0, list[i], one);
      }
      std::set<int32_t> wanted(list.begin(), list.end());
      std::vector<std::tuple<int, int, int>> visited, expected;
      const sc5host::FileView::Visitor all = [&](const sc5host::Cell& cell) {
        visited.emplace_back(0, cell.row, cell.column);
        return true;
      };
      ASSERT_EQ(view.scanRows(list, all), sc5host::FileView::ScanEnd::Finished);
      for (const auto& [place, cell] : straight.cells)
        if (wanted.contains(std::get<1>(place))) expected.push_back(place);
      EXPECT_EQ(visited, expected);
    }
    // The rows of one mark, listed backwards: one pass from the mark (or
    // the one before it), not a restore and a read each.
    sc5host::FileView wide(builtModule(), sc5host::memoryInput(bytes), sc5host::Encoding::Cp437,
                           1000);
    ASSERT_TRUE(wide.open(error)) << error.message;
    wide.readToEnd();
    const int32_t perMark = wide.rowsPerMark();
    ASSERT_GE(perMark, 20);
    std::vector<int32_t> block;
    for (int32_t r = 2 * perMark - 1; r >= perMark; --r) block.push_back(r);
    const int64_t before = wide.rowsRead();
    wide.rowList(block, rows);
    EXPECT_LE(wide.rowsRead() - before, 2 * perMark);
  }
}

TEST(file_view, progress_can_stop_a_scan_at_a_mark) {
  sc5build::GeneratorOptions options;
  options.rows = 400;
  options.sheets = 1;
  const Bytes bytes = sc5build::generateFile(5, options);
  sc5host::FileView view(builtModule(), sc5host::memoryInput(bytes), sc5host::Encoding::Cp437, 40);
  sc5host::Failure error;
  ASSERT_TRUE(view.open(error)) << error.message;
  std::vector<int32_t> told;
  const sc5host::FileView::Visitor all = [](const sc5host::Cell&) { return true; };
  // Returns true on the first two calls and false on the third, so a scan that went on after being
  // refused would make told longer than 3.
  const sc5host::FileView::Progress third = [&](int32_t row) {
    told.push_back(row);
    return told.size() < 3;
  };
  // A stop by the progress callback is reported as Interrupted, apart from Stopped, which is the
  // visitor's doing.
  EXPECT_EQ(view.scan(0, sc5host::kMaxRows, all, third), sc5host::FileView::ScanEnd::Interrupted);
  ASSERT_EQ(told.size(), 3u);
  // Progress is told once per mark, in rows: with a mark every 3 rows the three calls would get 3,
  // 6 and 9.
  for (size_t i = 0; i < told.size(); ++i)
    EXPECT_EQ(told[i], static_cast<int32_t>(i + 1) * view.rowsPerMark());
}

TEST(file_view, the_sheet_count_is_the_directorys_and_reading_ahead_meets_every_sheet) {
  for (const int sheets : {1, 2, 5}) {
    SCOPED_TRACE(sheets);
    sc5build::GeneratorOptions options;
    options.sheets = sheets;
    options.rows = 30;
    const Bytes bytes = sc5build::generateFile(11, options);
    const Straight straight = straightRead(bytes);
    ASSERT_EQ(straight.lastRows.size(), static_cast<size_t>(sheets));
    sc5host::FileView view(builtModule(), sc5host::memoryInput(bytes), sc5host::Encoding::Cp437,
                           40);
    sc5host::Failure error;
    ASSERT_TRUE(view.open(error)) << error.message;
    EXPECT_EQ(view.sheetCount(), sheets);
    // The count comes from the directory alone; opening has met only the first sheet, however many
    // are listed.
    EXPECT_EQ(view.sheetsKnown(), 1);
    // Counts the calls so that a readAhead that never reports being done fails the test instead of
    // hanging it.
    int steps = 0;
    while (view.readAhead(100)) ASSERT_LT(++steps, 10000);
    EXPECT_TRUE(view.allSheetsKnown());
    EXPECT_EQ(view.sheetsKnown(), sheets);
    EXPECT_EQ(view.sheet(), 0);  // reading ahead leaves the sheet shown as it is
    for (int s = 0; s < sheets; ++s) {
      ASSERT_TRUE(view.selectSheet(s));
      // Checked straight after selecting, before any rows are asked for: the end of each sheet
      // must have been kept from reading ahead.
      EXPECT_TRUE(view.endKnown());
      EXPECT_EQ(view.rowsSeen(), straight.lastRows[static_cast<size_t>(s)] + 1);
    }
  }
}

TEST(file_view, every_prefix_counts_its_sheets_and_says_where_it_is_cut_as_the_reader_does) {
  sc5build::GeneratorOptions options;
  options.rows = 8;
  const Bytes whole = sc5build::generateFile(3, options);
  // Runs from the empty file to the whole one inclusive, so the cut falls at each byte once and
  // the last round is the uncut file.
  for (size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    const Bytes prefix(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
    sc5host::FileView view(builtModule(), sc5host::memoryInput(prefix), sc5host::Encoding::Cp437,
                           40);
    sc5host::Failure error;
    if (!view.open(error)) {
      // A prefix may be refused only if its directory yields no sheet.
      EXPECT_EQ(sc5host::sheetsInDirectory(*sc5host::memoryInput(prefix)), 0);
      continue;
    }
    const StraightRead straight = straightRead(prefix);
    EXPECT_EQ(view.sheetCount(), static_cast<int>(straight.lastRows.size()));
    while (view.readAhead(1000)) {
    }
    EXPECT_EQ(view.sheetsKnown(), view.sheetCount());
    EXPECT_EQ(view.truncatedSheet(), straight.truncatedSheet);
    // Any missing byte counts as a cut, even just the last one; only the full length gives -1.
    EXPECT_EQ(view.truncatedSheet() >= 0, length < whole.size());
    EXPECT_TRUE(view.readError().empty());
  }
}

TEST(file_view, a_read_error_ends_the_sheet_and_is_told) {
  sc5build::GeneratorOptions options;
  options.sheets = 1;
  options.rows = 2000;
  const Bytes bytes = sc5build::generateFile(9, options);
  // The process id in the name keeps test processes running at the same time from writing to each
  // other's file.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("file_view_" + std::to_string(getpid()))).string();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  sc5host::Failure error;
  auto input = sc5host::openInput(path, error);
  // On POSIX an open descriptor keeps a removed file readable, so nothing stays behind even when a
  // later assertion leaves the test early.
  std::filesystem::remove(path);
  ASSERT_TRUE(input) << error.message;
  input->bytes.resize(4096);  // a read of the file every 4 KiB
  // Taken before input is moved into the view. The move hands over ownership but leaves the object
  // where it is, so the pointer is good while the view keeps it.
  sc5host::InputFile* file = input.get();
  sc5host::FileView view(builtModule(), std::move(input), sc5host::Encoding::Cp437, 40);
  ASSERT_TRUE(view.open(error)) << error.message;
  std::vector<sc5host::ViewRow> rows;
  view.rows(0, 10, rows);
  EXPECT_TRUE(view.readError().empty());
  // From now on every read fails, as a disk that gives EIO does.
  const int directory = ::open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  // dup2 puts the directory behind the descriptor number the view already uses. Reading a
  // directory fails with EISDIR, while what was buffered before stays available.
  ASSERT_GE(dup2(directory, file->fd), 0);
  ::close(directory);
  view.readToEnd();
  EXPECT_FALSE(view.readError().empty());
  // The sheet ends at the rows read before the failure, fewer than the generator was asked for.
  EXPECT_LT(view.rowsSeen(), 2000);
  EXPECT_EQ(view.truncatedSheet(), -1);  // not a cut: the converters say "read error"
}

}  // namespace
