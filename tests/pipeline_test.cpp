// The pipelined conversion writes the bytes the one-thread conversion
// writes, for every text format and the workbook, valid and damaged files,
// and blocks and rings small enough that every boundary falls everywhere.
#include "pipeline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "convert.h"
#include "formats.h"
#include "host_file.h"
#include "reader.h"
#include "sc5build/builder.h"
#include "sc5build/generator.h"
#include "support/built_module.h"

namespace {

using sc5build::Bytes;
using sc5convert::Format;

// The whole output of `bytes` in `format`; nullopt when the file is refused.
std::optional<std::string> convert(const Bytes& bytes, Format format,
                                   const sc5convert::PipelineShape* shape, bool measure = true) {
  sc5host::Reader reader(builtModule(), sc5host::memoryInput(bytes));
  sc5host::Failure error;
  if (!reader.open(error)) return std::nullopt;
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* memory = open_memstream(&buffer, &size);
  std::string out;
  {
    auto output = sc5convert::Output::stream(memory, "memory");
    sc5convert::WriteOptions options;
    options.render.fullPrecision = true;
    options.render.isoDates = format != Format::Html;
    auto writer = sc5convert::formatInfo(format).makeWriter(*output, options);
    writer->beginFile("made.sc5");
    const bool needsExtent = sc5convert::formatInfo(format).needsExtent;
    if (needsExtent && !measure) {
      EXPECT_TRUE(writer->writesInOnePass());
    }
    while (sc5convert::writeSheet(reader, *writer, measure && needsExtent, shape)) {
    }
    writer->endFile();
    std::string unwritten;
    EXPECT_TRUE(writer->finish(unwritten)) << unwritten;
  }
  out.assign(buffer, size);
  std::free(buffer);
  return out;
}

// Generated files, and each with bytes changed and cut short.
std::vector<Bytes> corpus() {
  std::vector<Bytes> files;
  std::mt19937 random(11);
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    sc5build::GeneratorOptions options;
    options.rows = 20 + static_cast<int>(seed) * 7;
    const Bytes valid = sc5build::generateFile(seed, options);
    files.push_back(valid);
    Bytes damaged = valid;
    for (int i = 0; i < 12; ++i)
      damaged[64 + random() % (damaged.size() - 64)] = static_cast<uint8_t>(random());
    files.push_back(damaged);
    files.emplace_back(valid.begin(),
                       valid.begin() + static_cast<std::ptrdiff_t>(valid.size() * 3 / 4));
  }
  return files;
}

// A declared-full sheet holds millions of empty positions: every writer
// writes its empty rows by runs, from the rows of the stored cells, and
// takes no empty position from the reader.
TEST(pipeline, no_writer_is_handed_empty_positions) {
  for (const std::string& name : sc5convert::formatNames()) {
    SCOPED_TRACE(name);
    auto output = sc5convert::Output::stream(std::tmpfile(), "null");
    const auto writer = sc5convert::formatNamed(name)->makeWriter(*output, {});
    EXPECT_FALSE(writer->needs().emptyCells);
  }
}

TEST(pipeline, every_shape_writes_the_bytes_one_thread_writes) {
  const std::vector<Bytes> files = corpus();
  const sc5convert::PipelineShape shapes[] = {{1, 1, 1}, {2, 2, 1},  {3, 7, 1},
                                              {4, 3, 3}, {3, 64, 2}, {4, 4096, 8}};
  int compared = 0;
  for (const Format format : {Format::Csv, Format::Tsv, Format::Json, Format::Jsonl, Format::Html,
                              Format::Xlsx, Format::Ods}) {
    for (size_t f = 0; f < files.size(); ++f) {
      const std::optional<std::string> expected = convert(files[f], format, nullptr);
      if (!expected) continue;
      for (const sc5convert::PipelineShape& shape : shapes) {
        EXPECT_EQ(convert(files[f], format, &shape), expected)
            << sc5convert::formatInfo(format).name << " file " << f << " threads " << shape.threads
            << " cells " << shape.cellsPerBlock << " blocks " << shape.blocksInFlight;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 200);
}

// The sheets of a workbook and of an ODS spreadsheet are deflated in pieces
// of a fixed number of cells, whole pieces on the rendering threads and the
// rest on the writing one: sheets long enough to pass several piece
// boundaries, cut by blocks of every size, give the bytes of one thread.
TEST(pipeline, workbook_pieces_are_the_bytes_one_thread_writes) {
  sc5build::GeneratorOptions options;
  options.sheets = 2;
  options.rows = 900;
  options.maxCellsPerRow = 12;
  const Bytes valid = sc5build::generateFile(21, options);
  const Bytes cut(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() * 2 / 3));
  const sc5convert::PipelineShape shapes[] = {{2, 1, 1},    {3, 7, 2},    {4, 1000, 3},
                                              {3, 4095, 2}, {4, 4096, 8}, {2, 8192, 1}};
  for (const Format format : {Format::Xlsx, Format::Ods}) {
    for (const Bytes& file : {valid, cut}) {
      const std::optional<std::string> expected = convert(file, format, nullptr);
      ASSERT_TRUE(expected);
      EXPECT_GT(expected->size(), 100000u);  // many pieces a sheet
      for (const sc5convert::PipelineShape& shape : shapes)
        EXPECT_EQ(convert(file, format, &shape), expected)
            << sc5convert::formatInfo(format).name << " threads " << shape.threads << " cells "
            << shape.cellsPerBlock << " blocks " << shape.blocksInFlight;
    }
  }
}

// HTML written directly (here, to a stream) reads each sheet once: the
// rows wait in the spill until the sheet's columns are known, and the page
// is the one measuring each sheet first gives, on every thread shape.
// Sheets of three announced columns with a cell past them, with runs
// of empty rows long enough for a gap marker (its span the sheet's final
// column count), texts to escape and numbers to shorten.
TEST(pipeline, html_in_one_pass_writes_what_measuring_first_writes) {
  using namespace sc5build;
  FilePlan plan;
  plan.rows = 200;
  plan.columns = 3;
  plan.sheets.push_back(
      Sheet{{},
            {row(0), cellAt(0, labelBody("a<b & \"c\"")), cellAt(1, numberBody(1234567.891234567)),
             row(1), cellAt(2, numberBody(5)), row(60), cellAt(2, labelBody("later")), row(120),
             cellAt(3, numberBody(-0.000123456789)), row(150), cellAt(0, numberBody(7))}});
  plan.sheets.push_back(
      Sheet{{}, {row(0), cellAt(0, labelBody("two")), row(30), cellAt(1, numberBody(2))}});
  plan.sheets.push_back(Sheet{{}, {row(5), cellAt(3, labelBody("far"))}});
  std::vector<Bytes> files = corpus();
  files.push_back(build(plan));
  const sc5convert::PipelineShape shapes[] = {
      {1, 1, 1}, {2, 2, 1}, {3, 7, 1}, {4, 3, 3}, {4, 4096, 8}};
  for (size_t f = 0; f < files.size(); ++f) {
    const std::optional<std::string> expected = convert(files[f], Format::Html, nullptr);
    if (!expected) continue;
    EXPECT_EQ(convert(files[f], Format::Html, nullptr, false), expected) << "file " << f;
    for (const sc5convert::PipelineShape& shape : shapes)
      EXPECT_EQ(convert(files[f], Format::Html, &shape, false), expected)
          << "file " << f << " threads " << shape.threads << " cells " << shape.cellsPerBlock
          << " blocks " << shape.blocksInFlight;
  }
  // The fixture shows what it is for: a column past the announced ones
  // in the first sheet (not in the second), a gap marker spanning it, an escaped text, a shortened
  // number.
  const std::string page = *convert(files.back(), Format::Html, nullptr, false);
  const size_t second = page.find("<h2>Sheet2");
  EXPECT_LT(page.find("<th>D</th>"), second);
  EXPECT_EQ(page.find("<th>D</th>", second), page.rfind("<th>D</th>"));  // the third sheet's
  EXPECT_NE(page.find("<td class=\"gap\" colspan=\"4\">rows 3-60 are empty</td>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("a&lt;b &amp; &quot;c&quot;"), std::string::npos);
  EXPECT_NE(page.find("title=\"1234567.89123457\">"), std::string::npos);
}

}  // namespace
