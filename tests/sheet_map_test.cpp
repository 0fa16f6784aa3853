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

}  // namespace
