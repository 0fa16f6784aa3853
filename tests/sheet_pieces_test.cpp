// A sheet read in pieces on several sessions writes the bytes one reading
// writes, in every format the pipeline renders, the workbooks included: with the made records, with
// every made record spoiled (each piece read again from the true one), and
// for sheets the map will not split (rows with format bytes, a cut file).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "formats.h"
#include "host_file.h"
#include "pipeline.h"
#include "reader.h"
#include "sc5build/generator.h"
#include "support/built_module.h"

namespace {

using sc5build::Bytes;
using sc5convert::Format;

// A file on disk: pieces are read only from files, on sessions of their own.
class TemporaryFile {
 public:
  explicit TemporaryFile(const Bytes& bytes) {
    char name[] = "/tmp/sc5-pieces-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    path_ = name;
  }
  ~TemporaryFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The whole output; with `pieces`, every sheet pipelined and read in pieces
// where it can be, else read on one thread.
std::string convert(const std::string& path, Format format, const sc5convert::PieceShape* pieces) {
  sc5host::Failure error;
  sc5host::Reader reader(builtModule(), sc5host::openInput(path, error));
  EXPECT_TRUE(reader.open(error)) << error.message;
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* memory = open_memstream(&buffer, &size);
  {
    auto output = sc5convert::Output::stream(memory, "memory");
    sc5convert::WriteOptions options;
    options.render.isoDates = format != Format::Html;
    auto writer = sc5convert::formatInfo(format).makeWriter(*output, options);
    writer->beginFile("made.sc5");
    const sc5convert::PipelineShape shape{3, 512, 4};
    for (;;) {
      if (sc5convert::formatInfo(format).needsExtent) {
        sc5host::ExtentSink extent;
        reader.markSheet();
        if (!reader.readSheet(extent)) break;
        reader.returnToMark();
        writer->setExtent(extent.extent);
      }
      const bool more = pieces != nullptr
                            ? sc5convert::readSheetPipelined(reader, *writer, shape, *pieces)
                            : reader.readSheet(*writer);
      if (!more) break;
    }
    writer->endFile();
    std::string unwritten;
    EXPECT_TRUE(writer->finish(unwritten)) << unwritten;
  }
  std::string out(buffer, size);
  std::free(buffer);
  return out;
}

// A table of files: sheets split into pieces, sheets the map will not split.
struct Case {
  const char* what;
  Bytes bytes;
  bool pieces;  // read in pieces at all
};

std::vector<Case> cases(int rows) {
  sc5build::GeneratorOptions plain;
  plain.sheets = 3;
  plain.rows = rows;
  plain.maxCellsPerRow = 10;
  plain.rowFormats = false;
  sc5build::GeneratorOptions formatted = plain;
  formatted.rowFormats = true;
  const Bytes split = sc5build::generateFile(7, plain);
  const Bytes cut(split.begin(), split.begin() + static_cast<std::ptrdiff_t>(split.size() * 2 / 3));
  return {{"rows without format bytes", split, true},
          {"rows with format bytes", sc5build::generateFile(7, formatted), true},
          {"a cut file", cut, true}};
}

// Every case in `format` in pieces, with the made records and with every
// one spoiled, against one reading; blocks of each of `blockCells`.
void expectOneReadingsBytes(const std::vector<Case>& files, Format format, size_t cellsPerPiece,
                            std::initializer_list<size_t> blockCells, bool seamsJoin) {
  SCOPED_TRACE(sc5convert::formatInfo(format).name);
  for (const Case& c : files) {
    SCOPED_TRACE(c.what);
    const TemporaryFile file(c.bytes);
    const std::string expected = convert(file.path(), format, nullptr);
    for (const size_t cells : blockCells)
      for (const bool spoil : {false, true}) {
        SCOPED_TRACE(cells);
        sc5convert::PieceTally tally;
        sc5convert::PieceShape pieces;
        pieces.readers = 3;
        pieces.cellsPerPiece = cellsPerPiece;
        pieces.cellsPerBlock = cells;
        pieces.blocksInFlight = 3;
        pieces.spoilRecords = spoil;
        pieces.tally = &tally;
        EXPECT_EQ(convert(file.path(), format, &pieces), expected) << (spoil ? "spoiled" : "made");
        if (c.pieces) {
          EXPECT_GT(tally.pieces, 6);
        } else {
          EXPECT_EQ(tally.pieces, 0);
        }
        // Spoiled records are all read again, save those found so before
        // they were begun; made ones never are.
        if (spoil && c.pieces) {
          EXPECT_GT(tally.readAgain, 0);
        } else {
          EXPECT_EQ(tally.readAgain, 0);
        }
        // A workbook's runs are whole across the seams: the blocks either
        // side of each seam of the three sheets are joined.
        if (seamsJoin && c.pieces) {
          EXPECT_GE(tally.seamsJoined, tally.pieces - 3);
        } else {
          EXPECT_EQ(tally.seamsJoined, 0);
        }
      }
  }
}

TEST(sheet_pieces, write_the_bytes_one_reading_writes) {
  const std::vector<Case> files = cases(400);
  for (const Format format : {Format::Csv, Format::Tsv, Format::Json, Format::Jsonl, Format::Html})
    expectOneReadingsBytes(files, format, 64, {100}, false);
}

// The workbooks' deflated pieces are cut every cellsPerRun cells of the
// sheet, which the seams do not respect: sheets of many such pieces, read
// in pieces of a run and a quarter, in blocks of a run (the whole pieces
// deflated on the renderers, a seam's two short blocks joined) and in
// blocks of 100 cells (the pieces gathered by the writer).
TEST(sheet_pieces, workbooks_write_the_bytes_one_reading_writes) {
  const std::vector<Case> files = cases(8000);
  for (const Format format : {Format::Xlsx, Format::Ods}) {
    const size_t run = [&] {
      auto output = sc5convert::Output::memory();
      return sc5convert::formatInfo(format).makeWriter(*output, {})->cellsPerRun();
    }();
    ASSERT_GT(run, 0u);
    expectOneReadingsBytes(files, format, run + run / 4, {run, 100}, true);
  }
}

}  // namespace
