// A sheet written with its rows in a plan's order holds, in every format,
// the bytes of the same rows delivered one after another from the sheet
// held whole: read in one pass for a plan in the file's order, by position
// for any other, on the sheet's reader (an input in memory) or on one of
// its own (a file), for valid, damaged and cut files.
#include "planned_sheet.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>

#include "convert.h"
#include "formats.h"
#include "host_file.h"
#include "plan.h"
#include "reader.h"
#include "sc5build/generator.h"
#include "support/built_module.h"

namespace {

using sc5build::Bytes;
using sc5convert::Format;

// A cell with its text kept beyond the call that delivered it.
struct HeldCell {
  sc5host::Cell cell;
  std::string text;
};

// The sheet whole: its start and every cell by row, empty ones too.
class HeldSheet : public sc5host::CellSink {
 public:
  sc5host::SheetStart start;
  std::map<int32_t, std::vector<HeldCell>> rows;
  void sheetStart(const sc5host::SheetStart& s) override {
    start = s;
    rows.clear();
  }
  void cell(const sc5host::Cell& cell) override {
    rows[cell.row].push_back({cell, std::string(cell.text)});
  }
  sc5host::SinkNeeds needs() const override { return {true, false}; }
};

// What a writer makes of `held`'s rows in the order of `plan`, each
// numbered by its place in it, as the reference.
void deliver(const HeldSheet& held, const std::vector<int32_t>& plan, sc5host::CellSink& to) {
  const bool empties = to.needs().emptyCells;
  to.sheetStart(held.start);
  for (size_t i = 0; i < plan.size(); ++i) {
    const auto row = held.rows.find(plan[i]);
    if (row == held.rows.end()) continue;
    for (const HeldCell& one : row->second) {
      if (!empties && one.cell.kind == sc5host::CellKind::Empty) continue;
      sc5host::Cell cell = one.cell;
      cell.text = one.text;
      cell.row = static_cast<int32_t>(i);
      to.cell(cell);
    }
  }
  to.sheetEnd();
}

struct Written {
  std::string bytes;
  int sheets = 0;
};

// Every sheet of the file in `format`, each by `write`.
template <typename Write>
Written writeAll(sc5host::Reader& reader, Format format, Write write) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* memory = open_memstream(&buffer, &size);
  Written written;
  {
    auto output = sc5convert::Output::stream(memory, "memory");
    sc5convert::WriteOptions options;
    options.render.fullPrecision = true;
    auto writer = sc5convert::formatInfo(format).makeWriter(*output, options);
    writer->beginFile("made.sc5");
    while (write(reader, *writer)) ++written.sheets;
    writer->endFile();
    std::string unwritten;
    EXPECT_TRUE(writer->finish(unwritten)) << unwritten;
  }
  written.bytes.assign(buffer, size);
  std::free(buffer);
  return written;
}

// The plans a sheet of `rows` rows is written with.
std::vector<std::pair<const char*, std::vector<int32_t>>> plans(int32_t rows) {
  std::vector<int32_t> every(static_cast<size_t>(rows));
  for (int32_t r = 0; r < rows; ++r) every[static_cast<size_t>(r)] = r;
  std::vector<int32_t> reversed(every.rbegin(), every.rend());
  std::vector<int32_t> shuffled = every;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  std::vector<int32_t> some;  // every third row, then row 1 first
  for (int32_t r = 0; r < rows; r += 3) some.push_back(r);
  std::vector<int32_t> moved = some;
  moved.insert(moved.begin(), 1);
  return {{"every row", every},   {"every third", some},  {"reversed", reversed},
          {"shuffled", shuffled}, {"row 1 first", moved}, {"none", {}}};
}

std::vector<std::pair<std::string, Bytes>> corpus() {
  std::vector<std::pair<std::string, Bytes>> files;
  std::mt19937 random(3);
  for (uint32_t seed = 1; seed <= 2; ++seed) {
    sc5build::GeneratorOptions options;
    options.rows = 30;
    const Bytes valid = sc5build::generateFile(seed, options);
    files.emplace_back("valid " + std::to_string(seed), valid);
    Bytes damaged = valid;
    for (int i = 0; i < 12; ++i)
      damaged[64 + random() % (damaged.size() - 64)] = static_cast<uint8_t>(random());
    files.emplace_back("damaged " + std::to_string(seed), damaged);
    files.emplace_back(
        "cut " + std::to_string(seed),
        Bytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() * 2 / 3)));
  }
  return files;
}

std::unique_ptr<sc5host::Reader> opened(const Bytes& bytes, bool onDisk, std::string& path) {
  std::unique_ptr<sc5host::InputFile> input;
  sc5host::Failure error;
  if (onDisk) {
    char name[] = "/tmp/planned_sheet_XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    path = name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    input = sc5host::openInput(path, error);
  } else {
    input = sc5host::memoryInput(bytes);
  }
  auto reader = std::make_unique<sc5host::Reader>(builtModule(), std::move(input));
  if (!reader->open(error)) return nullptr;
  return reader;
}

// The output for `plan`, or for the plan a maker of `choice` makes of each
// sheet, read by writePlannedSheet; and the output of the sheets held
// whole, their rows delivered in the same plan.
struct Outputs {
  Written got, expected;
  int truncatedGot = -1, truncatedExpected = -1;
};
Outputs bothWays(const Bytes& bytes, bool onDisk, Format format, const std::vector<int32_t>* plan,
                 const sc5convert::RowChoice* choice) {
  Outputs outputs;
  const bool measure = sc5convert::formatInfo(format).needsExtent;
  std::string path;
  auto reference = opened(bytes, false, path);
  if (reference == nullptr) return outputs;  // refused at open
  outputs.expected =
      writeAll(*reference, format, [&](sc5host::Reader& r, sc5convert::FormatWriter& w) {
        HeldSheet held;
        if (!r.readSheet(held)) return false;
        std::vector<int32_t> made;
        if (choice != nullptr) {
          auto maker = sc5convert::planMaker(*choice, sc5host::Encoding::Cp437);
          // Every row as itself, rows 0 to the last.
          std::vector<int32_t> every;
          for (int32_t row = 0; !held.rows.empty() && row <= held.rows.rbegin()->first; ++row)
            every.push_back(row);
          deliver(held, every, *maker);
          made = maker->plan();
        }
        const std::vector<int32_t>& rows = choice != nullptr ? made : *plan;
        if (measure) {
          sc5host::ExtentSink extent;
          deliver(held, rows, extent);
          w.setExtent(extent.extent);
        }
        do {
          deliver(held, rows, w);
        } while (measure && w.anotherPass());
        return true;
      });
  auto reader = opened(bytes, onDisk, path);
  outputs.got = writeAll(*reader, format, [&](sc5host::Reader& r, sc5convert::FormatWriter& w) {
    std::unique_ptr<sc5convert::PlanMaker> maker;
    sc5convert::PlannedSheet planned;
    if (choice != nullptr) {
      maker = sc5convert::planMaker(*choice, sc5host::Encoding::Cp437);
      planned.maker = maker.get();
    }
    planned.plan = plan;
    planned.measureFirst = measure;
    return sc5convert::writePlannedSheet(r, w, planned) == sc5convert::PlannedEnd::Read;
  });
  if (!path.empty()) std::remove(path.c_str());
  outputs.truncatedGot = reader->truncatedSheet();
  outputs.truncatedExpected = reference->truncatedSheet();
  return outputs;
}

constexpr Format kFormats[] = {Format::Csv, Format::Jsonl, Format::Grid, Format::Html,
                               Format::Xlsx};

TEST(planned_sheet, rows_in_any_order_are_the_rows_of_the_sheet_held_whole) {
  for (const auto& [what, bytes] : corpus())
    for (const bool onDisk : {false, true})
      for (const auto& [planName, plan] : plans(sc5build::GeneratorOptions{}.rows * 4))
        for (const Format format : kFormats) {
          SCOPED_TRACE(what + (onDisk ? ", on disk, " : ", in memory, ") + planName + ", " +
                       sc5convert::formatInfo(format).name);
          const Outputs outputs = bothWays(bytes, onDisk, format, &plan, nullptr);
          EXPECT_EQ(outputs.got.sheets, outputs.expected.sheets);
          EXPECT_EQ(outputs.got.bytes, outputs.expected.bytes);
          EXPECT_EQ(outputs.truncatedGot, outputs.truncatedExpected);
        }
}

// A plan made from the cells as the first pass reads them: sorted, then
// filtered and sorted, with a header row kept first.
TEST(planned_sheet, plans_made_from_the_cells_are_read_as_the_sheet_held_whole) {
  std::string error;
  sc5convert::RowChoice sorted;
  sorted.keys = *sc5host::parseSortKeys("B,-A", error);
  sc5convert::RowChoice filtered = sorted;
  filtered.headerRow = 2;
  filtered.conditions.push_back(*sc5host::parseCondition("C != 0", error));
  sc5convert::RowChoice only;  // in the file's order: one pass, then the rows kept
  only.conditions = filtered.conditions;
  for (const auto& [what, bytes] : corpus())
    for (const bool onDisk : {false, true})
      for (const auto& [name, choice] :
           {std::pair{"sorted", &sorted}, std::pair{"filtered and sorted", &filtered},
            std::pair{"filtered", &only}})
        for (const Format format : kFormats) {
          SCOPED_TRACE(what + (onDisk ? ", on disk, " : ", in memory, ") + name + ", " +
                       sc5convert::formatInfo(format).name);
          const Outputs outputs = bothWays(bytes, onDisk, format, nullptr, choice);
          EXPECT_EQ(outputs.got.sheets, outputs.expected.sheets);
          EXPECT_EQ(outputs.got.bytes, outputs.expected.bytes);
        }
}

// The rows a view shows, given to the conversion as they are: in their
// order, none at all, or the options' choice when not given.
TEST(planned_sheet, a_row_order_given_to_the_conversion_is_written_as_given) {
  using namespace sc5build;
  const Bytes bytes = singleSheet({row(0), cellAt(0, labelBody("zero")), row(1),
                                   cellAt(0, labelBody("one")), cellAt(1, numberBody(1)), row(2),
                                   cellAt(0, labelBody("two")), row(4), cellAt(1, numberBody(4))},
                                  10, 3);
  std::string path;
  ASSERT_NE(opened(bytes, true, path), nullptr);
  const std::string out = path + ".csv";
  struct Case {
    const char* what;
    std::optional<std::vector<int32_t>> order;
    const char* sort;
    std::string expected;
  };
  const Case cases[] = {
      {"as shown", std::vector<int32_t>{4, 0, 2}, "", ",4,\r\nzero,,\r\ntwo,,\r\n"},
      {"none shown", std::vector<int32_t>{}, "B", ""},
      {"not given: the options'", std::nullopt, "-B", ",4,\r\none,1,\r\nzero,,\r\ntwo,,\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sc5convert::Request request;
    request.inputs = {path};
    request.output = out;
    request.sort = c.sort;
    sc5convert::Job job;
    std::string error;
    ASSERT_TRUE(sc5convert::planJob(request, job, error)) << error;
    job.rowOrder = c.order;
    std::string complaints;
    const auto complain = [&](const std::string& what, const std::string& why) {
      complaints += what + ": " + why + "\n";
    };
    EXPECT_TRUE(sc5convert::convertFile(builtModule(), path, job, complain)) << complaints;
    std::ifstream written(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), c.expected);
  }
  std::remove(out.c_str());
  std::remove(path.c_str());
}

}  // namespace
