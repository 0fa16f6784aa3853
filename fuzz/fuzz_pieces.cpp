// Fuzz target: a sheet read in pieces writes what one reading writes, on
// any input.  The file is put in a memory file (pieces are read only from
// files, each on a session of its own) and converted twice, to JSON Lines
// or, for every other pair of input sizes, to XLSX (whose deflated pieces
// are cut at fixed cell counts and whose seams' blocks are joined): read on
// one session, and pipelined with the sheet map cutting pieces of a few
// cells, their made records spoiled on every other input so that the
// seams' mismatches and the readings that replace them are driven too.
// Each sheet's map is walked once whole and once in segments a few bytes
// long, which must give the same map.  Any difference is a finding; so is
// a sheet whose extent from the sheet map, where the map vouches for it,
// is not the extent measuring gives.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "extent.h"
#include "formats.h"
#include "host_file.h"
#include "linked_module.h"
#include "open_descriptors.h"
#include "pipeline.h"
#include "reader.h"
#include "sheet_map.h"

namespace {

// The grid positions the walk may visit, from the records alone: the
// largest row a RowRecord names by the widest sheet any DimensionsRecord
// declares.  A file that declares 32768 full rows is walked position by
// position, a minute an input under the sanitizers: such inputs are the
// other targets' to cover.
uint64_t positionsBound(const std::vector<uint8_t>& file) {
  uint64_t rows = 1, columns = 256;
  bool sawColumns = false;
  for (size_t at = 12; at + 2 <= file.size();) {
    const uint8_t type = file[at];
    size_t length = file[at + 1];
    size_t header = 2;
    if (length >= 0x80) {
      if (at + 3 > file.size()) break;
      length = (length - 0x80) << 8 | file[at + 2];
      header = 3;
    }
    const size_t body = at + header;
    if (body + length > file.size()) break;
    if (type == 17 && length >= 2)
      rows = std::max<uint64_t>(rows, file[body] | file[body + 1] << 8);
    if (type == 2 && length == 4) {
      const uint64_t count = file[body + 2] | file[body + 3] << 8;
      columns = sawColumns ? std::max(columns, count) : count;
      sawColumns = true;
    }
    at = body + length;
  }
  return (rows + 1) * (std::min<uint64_t>(columns, 256) + 2);
}

std::string convert(const std::string& path, sc5convert::Format format, bool pieces, bool spoil) {
  sc5host::Failure failure;
  auto input = sc5host::openInput(path, failure);
  if (input == nullptr) return "refused: " + failure.message;
  sc5host::Reader reader(sc5fuzz::linkedModule(), std::move(input));
  if (!reader.open(failure)) return "refused: " + failure.message;
  char* bytes = nullptr;
  size_t size = 0;
  std::FILE* memory = open_memstream(&bytes, &size);
  std::string error;
  {
    auto output = sc5convert::Output::stream(memory, "memory");
    sc5convert::WriteOptions options;
    options.render.isoDates = true;
    auto writer = sc5convert::formatInfo(format).makeWriter(*output, options);
    writer->beginFile("fuzz.sc5");
    const sc5convert::PipelineShape shape{3, 5, 2};
    sc5convert::PieceShape cut;
    cut.readers = 3;
    cut.cellsPerPiece = 4;
    cut.cellsPerBlock = 5;
    cut.blocksInFlight = 2;
    cut.spoilRecords = spoil;
    while (pieces ? sc5convert::readSheetPipelined(reader, *writer, shape, cut)
                  : reader.readSheet(*writer)) {
    }
    writer->endFile();
    if (!writer->finish(error)) error = "unfinished: " + error;
  }
  std::string out(bytes, size);
  std::free(bytes);
  return out + error + (reader.truncatedSheet() >= 0 ? " cut" : "");
}

// Stored cells only, as a converter reads them.
struct Sheets : sc5host::CellSink {
  sc5host::SheetStart sheet;
  void sheetStart(const sc5host::SheetStart& start) override { sheet = start; }
  sc5host::SinkNeeds needs() const override { return {false, false}; }
};

bool sameMap(const sc5host::SheetMap& a, const sc5host::SheetMap& b) {
  if (a.splittable != b.splittable || a.why != b.why || a.storedRows != b.storedRows ||
      a.storedCells != b.storedCells || a.lastCellRow != b.lastCellRow ||
      a.cellColumns != b.cellColumns || a.end != b.end || a.starts.size() != b.starts.size())
    return false;
  for (size_t i = 0; i < a.starts.size(); ++i)
    if (a.starts[i].row != b.starts[i].row || a.starts[i].offset != b.starts[i].offset ||
        a.starts[i].cellsBefore != b.starts[i].cellsBefore ||
        std::memcmp(a.starts[i].record, b.starts[i].record, SC5_POSITION_SIZE) != 0)
      return false;
  return true;
}

// Every sheet's map, whole against in segments of at least `leastSpan` bytes.
void checkMaps(const std::string& path, uint64_t leastSpan) {
  sc5host::Failure failure;
  auto input = sc5host::openInput(path, failure);
  if (input == nullptr) return;
  sc5host::Reader reader(sc5fuzz::linkedModule(), sc5host::openInput(path, failure));
  if (!reader.open(failure)) return;
  Sheets sheets;
  while (reader.startSheet(sheets)) {
    const auto positions = static_cast<int32_t>(sheets.sheet.columns.size()) + 1;
    const sc5host::Reader::Place begin = reader.place();
    const sc5host::SheetMap one = sc5host::mapSheet(*input, begin.record, positions);
    const sc5host::SheetMap split =
        sc5host::mapSheet(*input, begin.record, positions, {3, leastSpan});
    if (!sameMap(one, split)) {
      std::fprintf(stderr, "the map in segments of %llu bytes differs from the whole walk's\n",
                   static_cast<unsigned long long>(leastSpan));
      std::abort();
    }
    while (reader.continueSheet()) {
    }
  }
}

// Each sheet's extent from its map, where the map vouches for the sheet,
// against measuring it; empty when they agree.
std::string extentsDiffer(const std::string& path) {
  sc5host::Failure failure;
  auto one = sc5host::openInput(path, failure);
  auto two = sc5host::openInput(path, failure);
  if (one == nullptr || two == nullptr) return {};
  sc5host::Reader measured(sc5fuzz::linkedModule(), std::move(one));
  sc5host::Reader mapped(sc5fuzz::linkedModule(), std::move(two));
  if (!measured.open(failure) || !mapped.open(failure)) return {};
  for (int sheet = 0;; ++sheet) {
    sc5host::ExtentSink measure, started;
    if (!measured.readSheet(measure)) return {};
    if (!mapped.startSheet(started)) return "sheet " + std::to_string(sheet) + " not there to map";
    sc5host::SheetExtent extent;
    if (sc5host::mappedExtent(mapped, started.sheet, extent) &&
        (extent.rows != measure.extent.rows || extent.columns != measure.extent.columns ||
         extent.cells != measure.extent.cells))
      return "sheet " + std::to_string(sheet) + ": mapped " + std::to_string(extent.rows) +
             " rows, " + std::to_string(extent.columns) + " columns, " +
             std::to_string(extent.cells) + " cells; measured " +
             std::to_string(measure.extent.rows) + ", " + std::to_string(measure.extent.columns) +
             ", " + std::to_string(measure.extent.cells);
    while (mapped.continueSheet()) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  if (positionsBound(file) > (uint64_t{1} << 18)) return 0;
  const int fd = memfd_create("fuzz-pieces", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const auto format = size % 4 >= 2 ? sc5convert::Format::Xlsx : sc5convert::Format::Jsonl;
  const std::string one = convert(path, format, false, false);
  const std::string split = convert(path, format, true, size % 2 == 1);
  checkMaps(path, 1 + size % 61);
  const std::string extent = extentsDiffer(path);
  close(fd);
  if (!extent.empty()) {
    std::fprintf(stderr, "the sheet map's extent is not the measured one: %s\n", extent.c_str());
    std::abort();
  }
  if (one != split) {
    if (format == sc5convert::Format::Xlsx) {
      size_t at = 0;
      while (at < one.size() && at < split.size() && one[at] == split[at]) ++at;
      std::fprintf(stderr,
                   "pieces wrote other XLSX bytes than one reading: %zu against %zu bytes, "
                   "apart from byte %zu\n",
                   split.size(), one.size(), at);
    } else {
      std::fprintf(stderr,
                   "pieces wrote other bytes than one reading:\n--- one\n%s\n--- pieces\n%s\n",
                   one.c_str(), split.c_str());
    }
    std::abort();
  }
  sc5fuzz::checkOpenDescriptors();
  return 0;
}
