// The sheet map against the module itself: at every row the map offers as
// a start, the module's own position record, taken where a sequential read
// enters that row, is the record the map made; and a fresh session started
// from the made record delivers exactly what the sequential read delivers
// from there to the next start.  What the map cannot vouch for it refuses.
#include "sheet_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "extent.h"
#include "host_file.h"
#include "reader.h"
#include "sc5build/builder.h"
#include "sc5build/generator.h"
#include "sheet_directory.h"
#include "support/built_module.h"

namespace {

using namespace sc5build;
using sc5host::Reader;

// Every delivered position as a line of text, in order.
struct Lines : sc5host::CellSink {
  std::vector<std::string> lines;
  sc5host::SheetStart sheet;
  void sheetStart(const sc5host::SheetStart& start) override { sheet = start; }
  void cell(const sc5host::Cell& c) override {
    std::ostringstream line;
    line << c.row << ',' << c.column << ' ' << static_cast<int>(c.kind) << ' ' << c.alignment << ' '
         << c.display.kind << '/' << c.display.flags << '/' << c.display.param << ' ' << c.value
         << ' ' << c.text;
    lines.push_back(line.str());
  }
};

std::string hex(const uint8_t* record) {
  std::ostringstream out;
  for (int i = 0; i < SC5_POSITION_SIZE; ++i)
    out << "0123456789abcdef"[record[i] >> 4] << "0123456789abcdef"[record[i] & 15]
        << (i % 2 == 1 ? " " : "");
  return out.str();
}

// A piece read on a session of its own: from `start` (a made record) up to
// the row `stop`, where the seam's record is taken.
struct Piece {
  std::vector<std::string> lines;
  Reader::Place end;
};

Piece readPiece(const Bytes& bytes, int sheet, const uint8_t* sheetRecord,
                const sc5host::RowStart& start, int32_t stop) {
  Reader reader(builtModule(), sc5host::memoryInput(bytes));
  sc5host::Failure error;
  EXPECT_TRUE(reader.open(error)) << error.message;
  Reader::Place before = reader.place();
  uint32_t offset = 0;
  std::memcpy(&offset, sheetRecord, sizeof offset);
  reader.returnTo(sc5host::sheetStart(before, sheet, offset));
  Lines lines;
  EXPECT_TRUE(reader.startSheet(lines));
  Reader::Place from = reader.place();
  std::memcpy(from.record, start.record, sizeof from.record);
  from.row = start.row;
  from.column = 0;
  EXPECT_TRUE(reader.resumeSheet(from, lines));
  reader.stopAtRow(stop);
  reader.continueSheet();
  return {std::move(lines.lines), reader.place()};
}

// The map of one walk, checked against the maps walked in segments side by
// side, segments a few records long (begun at RowRecords, or at bytes that
// only look like one, as texts may): the same map.
sc5host::SheetMap mapChecked(const sc5host::InputFile& input,
                             const uint8_t (&record)[SC5_POSITION_SIZE], int32_t positions) {
  const sc5host::SheetMap one = sc5host::mapSheet(input, record, positions);
  for (const int threads : {2, 3, 7})
    for (const uint64_t leastSpan : {1, 16, 97}) {
      SCOPED_TRACE(std::to_string(threads) + " segments of at least " + std::to_string(leastSpan));
      const sc5host::SheetMap split =
          sc5host::mapSheet(input, record, positions, {threads, leastSpan});
      EXPECT_EQ(split.splittable, one.splittable);
      EXPECT_EQ(split.why, one.why);
      EXPECT_EQ(split.storedRows, one.storedRows);
      EXPECT_EQ(split.storedCells, one.storedCells);
      EXPECT_EQ(split.lastCellRow, one.lastCellRow);
      EXPECT_EQ(split.cellColumns, one.cellColumns);
      EXPECT_EQ(split.end, one.end);
      EXPECT_EQ(split.starts.size(), one.starts.size());
      for (size_t i = 0; i < std::min(split.starts.size(), one.starts.size()); ++i) {
        const sc5host::RowStart& a = split.starts[i];
        const sc5host::RowStart& b = one.starts[i];
        EXPECT_TRUE(a.row == b.row && a.offset == b.offset && a.cellsBefore == b.cellsBefore &&
                    hex(a.record) == hex(b.record))
            << "start " << i << ": row " << a.row << " against " << b.row << ", " << hex(a.record)
            << " against " << hex(b.record);
      }
    }
  return one;
}

// Reads every sheet sequentially, stopping at each start the map gives,
// and checks the seams and the pieces there.  Returns the starts checked.
int checkEveryStart(const Bytes& bytes, bool expectSplittable = true) {
  Reader reader(builtModule(), sc5host::memoryInput(bytes));
  sc5host::Failure error;
  EXPECT_TRUE(reader.open(error)) << error.message;
  const auto input = sc5host::memoryInput(bytes);
  int checked = 0;
  Lines lines;
  while (reader.startSheet(lines)) {
    const int sheet = reader.nextSheet();
    const Reader::Place begin = reader.place();
    const auto positions = static_cast<int32_t>(lines.sheet.columns.size()) + 1;
    const sc5host::SheetMap map = mapChecked(*input, begin.record, positions);
    EXPECT_EQ(map.splittable, expectSplittable) << map.why;
    bool paused = true;
    if (!map.starts.empty()) {
      reader.stopAtRow(map.starts[0].row);
      paused = reader.continueSheet();
    }
    for (size_t i = 0; i < map.starts.size() && paused; ++i) {
      const sc5host::RowStart& start = map.starts[i];
      SCOPED_TRACE("sheet " + std::to_string(sheet) + ", row " + std::to_string(start.row));
      EXPECT_EQ(hex(reader.place().record), hex(start.record));
      lines.lines.clear();
      const int32_t stop = i + 1 < map.starts.size() ? map.starts[i + 1].row : Reader::kNoStop;
      reader.stopAtRow(stop);
      paused = reader.continueSheet();
      const Piece piece = readPiece(bytes, sheet, begin.record, start, stop);
      EXPECT_EQ(piece.lines, lines.lines);
      if (paused) {
        EXPECT_EQ(hex(piece.end.record), hex(reader.place().record));
      }
      ++checked;
    }
    reader.stopAtRow(Reader::kNoStop);
    while (reader.continueSheet()) {
    }
    lines.lines.clear();
  }
  return checked;
}

TEST(sheet_map, starts_are_the_modules_own_records_and_pieces_read_alike) {
  struct Case {
    const char* what;
    std::vector<Record> cells;
    int starts;
  };
  const Bytes n = numberBody(1.5);
  const Bytes t = labelBody("text");
  const std::vector<Case> cases = {
      {"next cells after a row ending early",
       {row(0), cellAt(1, n), row(1), nextCell(n), nextCell(t)},
       1},
      {"next cells after a full row",
       {row(0), cellAt(0, n), nextCell(n), nextCell(n), nextCell(n), row(1), nextCell(n)},
       1},
      {"next cells after empty rows",
       {row(0), cellAt(2, n), row(5), nextCell(n), row(9), cellAt(3, t)},
       2},
      {"a row without cells before one with",
       {row(0), cellAt(0, n), row(1), row(2), nextCell(t)},
       1},
      {"a row with format bytes is no start",
       {row(0), cellAt(0, n), row(1, 0x21), nextCell(n), row(2), nextCell(n)},
       1},
      {"after a cell at the last position",
       {row(0), cellAt(4, n), row(1), nextCell(n), row(2), cellAt(1, n)},
       1},
      {"records of other types between",
       {row(0), cellAt(1, n), row(1), Record{99, {1, 2, 3}}, nextCell(n)},
       1},
      {"texts that look like a RowRecord and its first cell",
       {row(0), cellAt(0, labelBody(std::string("\x11\x02\x07\x00\x32", 5))), row(1),
        nextCell(labelBody(std::string("a\x11\x02\x00\x00\x30\x01", 7))), row(2), nextCell(n)},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(checkEveryStart(singleSheet(c.cells, 10, 4)), c.starts);
  }
}

TEST(sheet_map, generated_files_and_examples) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    GeneratorOptions options;
    options.rows = 400;
    options.maxCellsPerRow = 10;
    const Bytes bytes = generateFile(seed, options);
    EXPECT_GT(checkEveryStart(bytes), 0);
  }
  for (const auto& entry : std::filesystem::directory_iterator(SC5_SOURCE_DIR "/examples")) {
    if (entry.path().extension() != ".sc5") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream file(entry.path(), std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(file), {}};
    EXPECT_GT(checkEveryStart(bytes), 0);
  }
}

TEST(sheet_map, refuses_what_it_cannot_count) {
  struct Case {
    const char* what;
    std::vector<Record> cells;
    bool end;
  };
  const Bytes n = numberBody(2);
  const std::vector<Case> cases = {
      {"rows out of order", {row(3), cellAt(0, n), row(1), nextCell(n)}, true},
      {"a cell behind the row's last",
       {row(0), cellAt(3, n), cellAt(1, n), row(1), nextCell(n)},
       true},
      {"a cell before the first row", {cellAt(0, n), row(1), nextCell(n)}, true},
      {"a cell beyond the last position", {row(0), cellAt(9, n), row(1), nextCell(n)}, true},
      {"a row without its number", {row(0), cellAt(0, n), Record{17, {1}}, nextCell(n)}, true},
      {"no end record", {row(0), cellAt(0, n), row(1), nextCell(n)}, false},
      {"a value cell shorter than its value",
       {row(0), cellAt(0, n), row(1), nextCell({0x40, 0, 0, 0, 0})},
       true},
      {"a label without its prefix",
       {row(0), cellAt(0, {0x00, 0, 0, 0}), row(1), nextCell(n)},
       true},
      {"a column byte and nothing more", {row(0), cellAt(1, {}), row(1), nextCell(n)}, true},
      {"a short cell in a run", {row(0), cellAt(0, n), nextCell(n), nextCell({0x50, 0, 0})}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilePlan plan;
    plan.rows = 10;
    plan.columns = 4;
    // The case is the second sheet, whose cells the walk reaches by reading
    // on past the first: nothing the layout loader takes is in the way.
    plan.sheets.push_back({{}, {row(0), cellAt(0, n)}, true});
    plan.sheets.push_back({{}, c.cells, c.end});
    const Bytes bytes = build(plan);
    const auto input = sc5host::memoryInput(bytes);
    Reader reader(builtModule(), sc5host::memoryInput(bytes));
    sc5host::Failure error;
    ASSERT_TRUE(reader.open(error));
    Lines lines;
    ASSERT_TRUE(reader.readSheet(lines));
    ASSERT_TRUE(reader.startSheet(lines));
    const sc5host::SheetMap map = mapChecked(*input, reader.place().record, 6);
    EXPECT_FALSE(map.splittable);
    EXPECT_FALSE(map.why.empty());
    EXPECT_TRUE(map.starts.empty());
  }
}

// Each sheet's extent from its map, where the map vouches for the sheet,
// against measuring the sheet: its rows, columns and stored cells, and the
// columns a view shows of it.  Returns the sheets the map vouched for.
int checkExtents(const Bytes& bytes) {
  Reader measured(builtModule(), sc5host::memoryInput(bytes));
  Reader mapped(builtModule(), sc5host::memoryInput(bytes));
  sc5host::Failure error;
  if (!measured.open(error)) return 0;  // a cut file may end before its first sheet
  EXPECT_TRUE(mapped.open(error)) << error.message;
  int vouched = 0;
  for (int sheet = 0;; ++sheet) {
    SCOPED_TRACE("sheet " + std::to_string(sheet));
    sc5host::ExtentSink measure;
    if (!measured.readSheet(measure)) break;
    sc5host::ExtentSink started;
    if (!mapped.startSheet(started)) {
      ADD_FAILURE() << "no sheet to map";
      break;
    }
    sc5host::SheetExtent extent;
    if (sc5host::mappedExtent(mapped, started.sheet, extent)) {
      ++vouched;
      EXPECT_EQ(extent.rows, measure.extent.rows);
      EXPECT_EQ(extent.columns, measure.extent.columns);
      EXPECT_EQ(extent.cells, measure.extent.cells);
      const sc5host::ColumnRange every;
      const int32_t shown = sc5host::shownColumns(measure.sheet, every, measure.extent).end;
      EXPECT_EQ(sc5host::shownColumns(started.sheet, every, extent).end, shown);
      EXPECT_EQ(std::max(shown, extent.reach), std::max(shown, measure.extent.reach));
    }
    while (mapped.continueSheet()) {
    }
  }
  return vouched;
}

Bytes fileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(file), {}};
}

TEST(sheet_map, extent_is_the_measured_one) {
  struct Case {
    const char* what;
    std::vector<Record> cells;
    bool vouched;
  };
  const Bytes n = numberBody(1.5);
  const Bytes left = labelBody("a long text that runs on");
  const std::vector<Case> cases = {
      {"cells in several rows", {row(0), cellAt(1, n), row(1), nextCell(n), nextCell(left)}, true},
      {"the last cell at the walk's extra position",
       {row(0), cellAt(0, n), row(3), cellAt(4, left)},
       true},
      {"the furthest column in an earlier row",
       {row(0), cellAt(0, n), nextCell(n), nextCell(n), row(7), cellAt(1, n)},
       true},
      {"rows without cells after the last cell", {row(0), cellAt(2, left), row(5), row(9)}, true},
      {"no cells at all", {}, true},
      {"empty rows only", {row(2), row(4)}, true},
      {"a text running on past the last column", {row(1), cellAt(3, left)}, true},
      {"a value cell shorter than its value: the walk reads on into the next records",
       {row(0), cellAt(0, {0x40, 0, 0, 0}), row(1), nextCell(n), row(2), nextCell(n)},
       false},
      {"a label without its prefix, in a run",
       {row(0), cellAt(0, n), nextCell({0x00, 0, 0, 0}), row(1), nextCell(n)},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(checkExtents(singleSheet(c.cells, 10, 4)), c.vouched ? 1 : 0);
  }
  // A declared-full sheet whose only cell, an empty text, stands at its
  // last position.
  FilePlan full;
  full.rows = 32768;
  full.columns = 256;
  full.sheets.push_back({{}, {row(32767), cellAt(255, labelBody(""))}});
  EXPECT_EQ(checkExtents(build(full)), 1);
}

TEST(sheet_map, extent_is_the_measured_one_in_generated_examples_cut_and_fuzz_files) {
  std::vector<std::pair<std::string, Bytes>> files;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    GeneratorOptions options;
    options.rows = 300;
    options.maxCellsPerRow = 12;
    options.sheets = 1 + seed % 3;
    files.emplace_back("seed " + std::to_string(seed), generateFile(seed, options));
  }
  for (const auto& entry : std::filesystem::directory_iterator(SC5_SOURCE_DIR "/examples"))
    if (entry.path().extension() == ".sc5")
      files.emplace_back(entry.path().filename().string(), fileBytes(entry.path()));
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    EXPECT_GT(checkExtents(bytes), 0);
    // Cut short anywhere: what the map still vouches for measures alike.
    for (size_t cut = 1; cut < bytes.size(); cut += 1 + bytes.size() / 97) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      checkExtents(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    }
  }
  // The kept fuzz inputs: a file target's behind its eight control bytes,
  // a piece target's as they stand.
  for (const auto& [kind, control] : {std::pair{"files", 8}, std::pair{"pieces", 0}}) {
    for (const auto& entry : std::filesystem::directory_iterator(
             SC5_SOURCE_DIR "/tests/fuzz_regressions/" + std::string(kind))) {
      if (entry.path().extension() == ".txt") continue;
      SCOPED_TRACE(entry.path().filename().string());
      const Bytes bytes = fileBytes(entry.path());
      if (bytes.size() > static_cast<size_t>(control))
        checkExtents(Bytes(bytes.begin() + control, bytes.end()));
    }
  }
}

}  // namespace
