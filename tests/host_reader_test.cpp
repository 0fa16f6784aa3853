// The host library's reader: rows and columns computed from the walk's
// order agree with where the cells are stored, for sparse, dense and
// out-of-range cells and for column ranges; standard input works; every
// failure comes with its code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "host_file.h"
#include "reader.h"
#include "sc5build/builder.h"
#include "sc5build/generator.h"
#include "support/built_module.h"

namespace {

using namespace sc5build;

// Every non-empty cell by its place; a number's value names the place it was stored at.
struct Collect : sc5host::CellSink {
  std::map<std::pair<int, int>, double> numbers;
  int64_t empty = 0;
  void cell(const sc5host::Cell& cell) override {
    if (cell.kind == sc5host::CellKind::Empty) {
      ++empty;
      return;
    }
    EXPECT_TRUE(numbers.emplace(std::make_pair(cell.row, cell.column), cell.value).second);
  }
};

double at(int row, int column) { return row * 1000.0 + column; }

// The same, handed no empty position: those are only counted.
struct CollectStored : Collect {
  sc5host::SinkNeeds needs() const override { return {false, false}; }
};

std::map<std::pair<int, int>, double> read(const Bytes& bytes, sc5host::ColumnRange range = {}) {
  sc5host::Reader reader(builtModule(), sc5host::memoryInput(bytes), range);
  sc5host::Failure error;
  EXPECT_TRUE(reader.open(error)) << error.message;
  Collect collect;
  EXPECT_TRUE(reader.readSheet(collect));
  // A sink that takes no empty cells gets the stored ones at the same places.
  sc5host::Reader again(builtModule(), sc5host::memoryInput(bytes), range);
  EXPECT_TRUE(again.open(error)) << error.message;
  CollectStored stored;
  EXPECT_TRUE(again.readSheet(stored));
  EXPECT_EQ(stored.numbers, collect.numbers);
  EXPECT_EQ(stored.empty, 0);
  return collect.numbers;
}

TEST(host_reader, positions_follow_the_walk) {
  // Sparse rows, a dense row, implied columns, a cell at the extra
  // position lastColumn + 1, and one beyond every position (passed over).
  std::vector<Record> cells = {row(0), cellAt(2, numberBody(at(0, 2))), row(7),
                               cellAt(0, numberBody(at(7, 0)))};
  for (int c = 1; c <= 4; ++c) cells.push_back(nextCell(numberBody(at(7, c))));
  cells.insert(cells.end(), {cellAt(5, numberBody(at(7, 5))), cellAt(9, numberBody(-1)), row(300),
                             cellAt(3, numberBody(at(300, 3)))});
  const Bytes bytes = singleSheet(cells, 400, 5);  // columns A:E, positions 0..5

  struct Case {
    const char* what;
    sc5host::ColumnRange range;
  };
  const Case cases[] = {{"every column", {0, 0xFFFF}},
                        {"B to D", {1, 3}},
                        {"D only", {3, 3}},
                        {"F, the extra position", {5, 5}},
                        {"beyond the grid", {50, 60}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<std::pair<int, int>, double> expected;
    for (const auto& [place, value] : std::map<std::pair<int, int>, double>{{{0, 2}, at(0, 2)},
                                                                            {{7, 0}, at(7, 0)},
                                                                            {{7, 1}, at(7, 1)},
                                                                            {{7, 2}, at(7, 2)},
                                                                            {{7, 3}, at(7, 3)},
                                                                            {{7, 4}, at(7, 4)},
                                                                            {{7, 5}, at(7, 5)},
                                                                            {{300, 3}, at(300, 3)}})
      if (place.second >= c.range.first && place.second <= c.range.last)
        expected.emplace(place, value);
    EXPECT_EQ(read(bytes, c.range), expected);
  }
}

TEST(host_reader, sheets_in_order_and_a_refused_file) {
  FilePlan plan;
  plan.columns = 2;
  plan.sheets = {Sheet{{}, {row(0), cellAt(1, numberBody(1))}},
                 Sheet{{dimensions(3, 1)}, {row(2), cellAt(0, numberBody(2))}}};
  sc5host::Reader reader(builtModule(), sc5host::memoryInput(build(plan)));
  sc5host::Failure error;
  ASSERT_TRUE(reader.open(error)) << error.message;
  struct Sheets : Collect {
    std::vector<size_t> columns;
    void sheetStart(const sc5host::SheetStart& sheet) override {
      columns.push_back(sheet.columns.size());
      EXPECT_EQ(sheet.dateBase, 2415080);
    }
  } sheets;
  EXPECT_TRUE(reader.readSheet(sheets));
  EXPECT_TRUE(reader.readSheet(sheets));
  EXPECT_FALSE(reader.readSheet(sheets));
  EXPECT_EQ(sheets.columns, (std::vector<size_t>{2, 1}));
  EXPECT_EQ(sheets.numbers, (std::map<std::pair<int, int>, double>{{{0, 1}, 1}, {{2, 0}, 2}}));

  sc5host::Reader refused(builtModule(), sc5host::memoryInput(Bytes{'n', 'o'}));
  EXPECT_FALSE(refused.open(error));
  EXPECT_EQ(error.code, sc5host::FailureCode::NotSuperCalc5);
  EXPECT_EQ(error.message, "not a SuperCalc 5 file");
}

TEST(host_reader, a_sheet_read_twice_from_its_mark_gives_the_same_cells) {
  FilePlan plan;
  plan.sheets = {Sheet{{}, {row(0), cellAt(1, numberBody(1)), row(4), cellAt(3, numberBody(2))}},
                 Sheet{{}, {row(1), cellAt(0, numberBody(3))}}};
  sc5host::Reader reader(builtModule(), sc5host::memoryInput(build(plan)));
  sc5host::Failure error;
  ASSERT_TRUE(reader.open(error));
  for (int sheet = 0; sheet < 2; ++sheet) {
    Collect first, second;
    reader.markSheet();
    ASSERT_TRUE(reader.readSheet(first));
    reader.returnToMark();
    ASSERT_TRUE(reader.readSheet(second));
    EXPECT_EQ(first.numbers, second.numbers);
    EXPECT_EQ(first.empty, second.empty);
    EXPECT_FALSE(first.numbers.empty());
  }
}

// Every delivered position in order, and a pause asked after every
// `every`-th cell (never when 0).
struct Trace : sc5host::CellSink {
  std::vector<std::tuple<int, int, int, int, uint64_t, std::string>> cells;  // value as bits
  int every = 0;
  int sheetEnds = 0;
  void sheetStart(const sc5host::SheetStart& sheet) override {
    cells.emplace_back(-1, sheet.index, 0, 0, 0, "");
  }
  void cell(const sc5host::Cell& cell) override {
    uint64_t bits = 0;
    std::memcpy(&bits, &cell.value, sizeof bits);
    cells.emplace_back(cell.row, cell.column, static_cast<int>(cell.kind), cell.alignment, bits,
                       std::string(cell.text));
  }
  void sheetEnd() override { ++sheetEnds; }
  bool pause() override { return every > 0 && cells.size() % static_cast<size_t>(every) == 0; }
};

std::unique_ptr<sc5host::Reader> opened(const Bytes& bytes) {
  auto reader = std::make_unique<sc5host::Reader>(builtModule(), sc5host::memoryInput(bytes));
  sc5host::Failure error;
  EXPECT_TRUE(reader->open(error)) << error.message;
  return reader;
}

// A program pulling cells in steps of any size, and a second reader sent
// to a place the first one saved, see exactly what one whole read delivers.
TEST(host_reader, steps_and_places_give_what_a_whole_read_gives) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    const Bytes bytes = generateFile(seed);
    Trace whole;
    auto reader = opened(bytes);
    std::vector<sc5host::Reader::Place> places;
    std::vector<size_t> starts;
    for (;;) {
      places.push_back(reader->place());
      starts.push_back(whole.cells.size());
      if (!reader->readSheet(whole)) break;
    }
    ASSERT_GT(whole.cells.size(), 20u);
    for (const int every : {1, 3, 17}) {
      Trace steps;
      steps.every = every;
      auto stepping = opened(bytes);
      int pauses = 0;
      while (stepping->startSheet(steps))
        while (stepping->continueSheet()) ++pauses;
      EXPECT_EQ(steps.cells, whole.cells) << every;
      EXPECT_EQ(steps.sheetEnds, whole.sheetEnds);
      EXPECT_GT(pauses, 0);
    }
    for (size_t sheet = 1; sheet + 1 < places.size(); ++sheet) {
      Trace rest;
      auto fresh = opened(bytes);
      fresh->returnTo(places[sheet]);
      EXPECT_EQ(fresh->nextSheet(), static_cast<int>(sheet));
      while (fresh->readSheet(rest)) {
      }
      EXPECT_EQ(rest.cells, decltype(whole.cells)(
                                whole.cells.begin() + static_cast<std::ptrdiff_t>(starts[sheet]),
                                whole.cells.end()));
    }
  }
}

// Each reader's output routines find it through its own user values: many
// more files than any fixed table would hold, open at once and read in an
// interleaved order, each deliver their own cells.
TEST(host_reader, thousands_of_files_open_at_once_keep_their_own_cells) {
  constexpr int kFiles = 5000;
  std::vector<std::unique_ptr<sc5host::Reader>> readers;
  sc5host::Failure error;
  for (int i = 0; i < kFiles; ++i) {
    const Bytes bytes = singleSheet({row(0), cellAt(0, numberBody(i))}, 1, 1);
    readers.push_back(
        std::make_unique<sc5host::Reader>(builtModule(), sc5host::memoryInput(bytes)));
    ASSERT_TRUE(readers.back()->open(error)) << i << ": " << error.message;
  }
  for (int i = kFiles - 1; i >= 0; --i) {
    Collect collect;
    ASSERT_TRUE(readers[static_cast<size_t>(i)]->readSheet(collect));
    EXPECT_EQ(collect.numbers,
              (std::map<std::pair<int, int>, double>{{{0, 0}, static_cast<double>(i)}}))
        << i;
  }
}

// The code of each way a file fails to open, with the system's errno where
// a system call failed: what a front end decides by, whatever the message.
TEST(host_reader, every_failure_has_its_code) {
  namespace fs = std::filesystem;
  const fs::path directory =
      fs::temp_directory_path() / ("host_failures." + std::to_string(getpid()));
  fs::create_directories(directory);
  const auto write = [&](const std::string& name, const Bytes& bytes) {
    std::ofstream(directory / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return (directory / name).string();
  };
  const std::string junk = write("junk.sc5", Bytes(600, 'x'));
  const std::string good = write("good.sc5", singleSheet({row(0), cellAt(0, numberBody(1))}, 1, 1));
  // Past the format's reach: a sparse file, no disk taken, that begins
  // with the signature (without it, it is refused as junk first).
  const std::string large = (directory / "large.sc5").string();
  const std::string signature = "SuperCalc90b";
  fs::resize_file(write("large.sc5", Bytes(signature.begin(), signature.end())),
                  uintmax_t{1} << 31);

  struct Case {
    const char* what;
    std::string path;
    sc5host::FailureCode code;
    int systemError;
    const char* message;
  };
  const Case cases[] = {
      {"missing", (directory / "missing.sc5").string(), sc5host::FailureCode::System, ENOENT,
       "cannot open: No such file or directory"},
      {"a directory", directory.string(), sc5host::FailureCode::System, EISDIR,
       "cannot open: is a directory"},
      {"too large", large, sc5host::FailureCode::TooLarge, 0, "too large for a SuperCalc 5 file"},
      {"refused", junk, sc5host::FailureCode::NotSuperCalc5, 0, "not a SuperCalc 5 file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sc5host::Failure error;
    auto input = sc5host::openInput(c.path, error);
    if (input) {
      sc5host::Reader reader(builtModule(), std::move(input));
      EXPECT_FALSE(reader.open(error));
    }
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.systemError, c.systemError);
    EXPECT_EQ(error.message, c.message);
  }

  // A read that fails once the file is open: its descriptor now names a
  // directory, which pread refuses with EISDIR.
  sc5host::Failure error;
  auto input = sc5host::openInput(good, error);
  ASSERT_TRUE(input) << error.message;
  const int blocker = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(blocker, 0);
  ASSERT_GE(dup2(blocker, input->fd), 0);
  close(blocker);
  sc5host::Reader reader(builtModule(), std::move(input));
  EXPECT_FALSE(reader.open(error));
  EXPECT_EQ(error.code, sc5host::FailureCode::System);
  EXPECT_EQ(error.systemError, EISDIR);
  EXPECT_EQ(error.message, std::string("read error: ") + std::strerror(EISDIR));
  fs::remove_all(directory);
}

}  // namespace
