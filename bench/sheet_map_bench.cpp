// What reading a sheet in pieces can gain, on the host's own reader: the
// sheet map's cost against one sequential read of the file, walked in one
// segment and in K side by side (compared with the one), and K pieces,
// each on a session and a thread of its own from the records the map made,
// against that read.  Rounds are interleaved; medians are printed.
// Usage: sheet_map_bench FILE [ROUNDS] [PIECES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host_file.h"
#include "module.h"
#include "reader.h"
#include "sheet_directory.h"
#include "sheet_map.h"

namespace {

using sc5host::Reader;
using Clock = std::chrono::steady_clock;

// Stored cells only, no pauses: what a converter's reader costs at least.
struct Count : sc5host::CellSink {
  int64_t cells = 0;
  sc5host::SheetStart sheet;
  // Kept because the number of columns listed here later decides how many positions a row has for
  // mapSheet.
  void sheetStart(const sc5host::SheetStart& start) override { sheet = start; }
  void cell(const sc5host::Cell&) override { ++cells; }
  sc5host::SinkNeeds needs() const override { return {false, false}; }
};

// Ends the whole process when the file can't be opened, so callers, the piece threads among them,
// use the result without a null check.
std::unique_ptr<sc5host::InputFile> open(const char* path) {
  sc5host::Failure error;
  auto input = sc5host::openInput(path, error);
  if (input == nullptr) {
    std::fprintf(stderr, "sheet_map_bench: %s: %s\n", path, error.message.c_str());
    std::exit(2);
  }
  return input;
}

// What the first pass learns of a sheet, plus its map, which each round's mapping step replaces
// and the two steps after it use.
struct Sheet {
  Reader::Place begin;
  Count counted;
  sc5host::SheetMap map;
};

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Works on a copy, so the caller's times keep their order. `v` must not be empty; for an even
// count the upper of the two middle values is taken, such as the third of four.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sheet_map_bench FILE [ROUNDS] [PIECES]\n");
    return 2;
  }
  const char* path = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  const int pieces = argc > 3 ? std::atoi(argv[3]) : 4;
  sc5host::Module module;
  std::string why;
  if (!sc5host::loadModule("", module, why)) {
    std::fprintf(stderr, "sheet_map_bench: %s\n", why.c_str());
    return 2;
  }
  sc5host::Failure error;

  // Each sheet's start, once.
  std::vector<Sheet> sheets;
  {
    Reader reader(module, open(path));
    if (!reader.open(error)) return 2;
    Count count;
    while (reader.startSheet(count)) {
      Sheet sheet;
      // Taken after startSheet and before any cells are read, so the record marks the sheet's
      // beginning. The later steps map from it and find the sheet again by it.
      sheet.begin = reader.place();
      while (reader.continueSheet()) {
      }
      sheet.counted = count;
      sheets.push_back(sheet);
    }
  }

  std::vector<double> sequential, mapping, segmented, split;
  bool sameMaps = true;
  int64_t cells = 0, splitCells = 0;
  size_t starts = 0;
  // The order within a round matters: the mapping step fills sheet.map, the segmented step
  // compares its own maps with it, and the split step takes its starting records from it.
  for (int round = 0; round < rounds; ++round) {
    {
      const auto t = Clock::now();
      Reader reader(module, open(path));
      reader.open(error);
      Count count;
      // One Count serves all the sheets, so its total covers the whole file and is what the pieces
      // must add up to.
      while (reader.readSheet(count)) {
      }
      sequential.push_back(seconds(t));
      cells = count.cells;
    }
    {
      const auto t = Clock::now();
      const auto input = open(path);
      for (Sheet& sheet : sheets) {
        // One position more than the columns listed at the sheet's start: 250 columns give 251.
        // The segmented step must pass the same number for its maps to be comparable.
        const auto positions = static_cast<int32_t>(sheet.counted.sheet.columns.size()) + 1;
        sheet.map = sc5host::mapSheet(*input, sheet.begin.record, positions);
      }
      mapping.push_back(seconds(t));
    }
    {
      const auto t = Clock::now();
      const auto input = open(path);
      std::vector<sc5host::SheetMap> maps;
      for (const Sheet& sheet : sheets) {
        const auto positions = static_cast<int32_t>(sheet.counted.sheet.columns.size()) + 1;
        maps.push_back(
            sc5host::mapSheet(*input, sheet.begin.record, positions, {pieces, uint64_t{8} << 20}));
      }
      segmented.push_back(seconds(t));
      // Runs after the clock has been read, so the comparison isn't part of the segmented time.
      // The sizes of `starts` are compared first, which keeps the index into b.starts in range.
      for (size_t s = 0; s < sheets.size(); ++s) {
        const sc5host::SheetMap& a = maps[s];
        const sc5host::SheetMap& b = sheets[s].map;
        bool same = a.splittable == b.splittable && a.storedCells == b.storedCells &&
                    a.storedRows == b.storedRows && a.lastCellRow == b.lastCellRow &&
                    a.cellColumns == b.cellColumns && a.end == b.end &&
                    a.starts.size() == b.starts.size();
        for (size_t i = 0; same && i < a.starts.size(); ++i)
          same = a.starts[i].offset == b.starts[i].offset &&
                 a.starts[i].cellsBefore == b.starts[i].cellsBefore &&
                 std::memcmp(a.starts[i].record, b.starts[i].record, SC5_POSITION_SIZE) == 0;
        sameMaps = sameMaps && same;
      }
    }
    {
      const auto t = Clock::now();
      // Sized before any thread starts and never resized while they run. Each thread writes one
      // slot of its own, s * pieces + k, so no lock is needed.
      std::vector<int64_t> counts(static_cast<size_t>(pieces) * sheets.size(), 0);
      std::vector<std::thread> threads;
      // The pieces of all the sheets run at once: 3 sheets in 4 pieces start 12 threads.
      for (size_t s = 0; s < sheets.size(); ++s) {
        const Sheet& sheet = sheets[s];
        const auto& rows = sheet.map.starts;
        starts = rows.size();
        for (int k = 0; k < pieces; ++k) {
          // Piece k begins at the k-th quarter's first start (piece 0 at the
          // sheet's own start) and ends where piece k + 1 begins.
          const size_t from = rows.size() * static_cast<size_t>(k) / static_cast<size_t>(pieces);
          // The same formula as `from` with k + 1, so neighbouring pieces meet without a gap or an
          // overlap. With 10 starts and 4 pieces the bounds are 0, 2, 5, 7 and 10.
          const size_t to = rows.size() * static_cast<size_t>(k + 1) / static_cast<size_t>(pieces);
          // The loop counters and bounds are captured by value because they change or go away
          // while the thread runs. `sheet` and `rows` refer into `sheets`, which outlives the
          // join.
          threads.emplace_back([&, s, k, from, to] {
            Reader reader(module, open(path));
            sc5host::Failure failed;
            reader.open(failed);
            uint32_t offset = 0;
            // The first four bytes of the sheet's record are its offset in the file. With it a
            // fresh reader goes straight to sheet s instead of reading the sheets before it.
            std::memcpy(&offset, sheet.begin.record, sizeof offset);
            reader.returnTo(sc5host::sheetStart(reader.place(), static_cast<int>(s), offset));
            Count count;
            reader.startSheet(count);
            if (k > 0 && from < rows.size()) {
              // The place the reader holds after startSheet serves as the pattern: only its
              // record, row and column are replaced by those of the mapped start, so startSheet
              // has to come first.
              Reader::Place place = reader.place();
              std::memcpy(place.record, rows[from].record, sizeof place.record);
              place.row = rows[from].row;
              place.column = 0;
              reader.resumeSheet(place, count);
            }
            // The stop is the row where the next piece begins. With the 10 starts above, piece 0
            // stops at the row of start 2, while the last piece has no stop and reads to the
            // sheet's end.
            reader.stopAtRow(to < rows.size() && k + 1 < pieces ? rows[to].row : Reader::kNoStop);
            reader.continueSheet();
            counts[s * static_cast<size_t>(pieces) + static_cast<size_t>(k)] = count.cells;
          });
        }
      }
      // The join comes before the clock is read, so the time covers the slowest piece, and before
      // the counts are summed, so every slot has been written.
      for (std::thread& thread : threads) thread.join();
      split.push_back(seconds(t));
      splitCells = 0;
      for (int64_t c : counts) splitCells += c;
    }
  }
  std::printf("%s: %lld stored cells, %zu starts in the last sheet\n", path,
              static_cast<long long>(cells), starts);
  std::printf("sequential read  %.4f s\n", median(sequential));
  std::printf("sheet map        %.4f s  (%.1f%% of the read)\n", median(mapping),
              100 * median(mapping) / median(sequential));
  std::printf("map, %d segments  %.4f s  (%.1f%% of the read; %s)\n", pieces, median(segmented),
              100 * median(segmented) / median(sequential),
              sameMaps ? "the same map" : "NOT the same map");
  // This ratio is the read's time over the pieces' time, the reverse of the percentages above:
  // 2.00x means the pieces took half as long.
  std::printf("%d pieces         %.4f s  (%.2fx the read; %lld cells%s)\n", pieces, median(split),
              median(sequential) / median(split), static_cast<long long>(splitCells),
              splitCells == cells ? ", as many" : ", NOT as many");
  // The cell totals compared are those of the last round, while sameMaps turns false for good at a
  // difference in any round.
  return splitCells == cells && sameMaps ? 0 : 1;
}
