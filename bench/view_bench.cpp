// The interactive view's reading on a large file, as the viewer drives it:
// the first screen (and the rows read for it), the first pass to the end,
// then jumps to random screens, each a restore plus reading to its rows;
// the totals of a selection of 10 000 rows (one column, and every column)
// at random places, a selection grown row by row, and the summary of a
// column; and the process's peak memory.
//
//   view_bench FILE [SCREEN_ROWS] [JUMPS]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "column_summary.h"
#include "file_view.h"
#include "host_file.h"
#include "module.h"
#include "range_totals.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Times {
  std::vector<double> all;
  void add(double ms) { all.push_back(ms); }
  double at(double q) {
    std::sort(all.begin(), all.end());
    return all[static_cast<size_t>(q * static_cast<double>(all.size() - 1))];
  }
  double slowest() { return *std::max_element(all.begin(), all.end()); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: view_bench FILE [SCREEN_ROWS] [JUMPS]\n");
    return 2;
  }
  const int32_t screen = argc > 2 ? std::atoi(argv[2]) : 50;
  const int jumps = argc > 3 ? std::atoi(argv[3]) : 2000;
  sc5host::Module module;
  std::string error;
  if (!sc5host::loadModule("", module, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  sc5host::Failure failure;
  auto input = sc5host::openInput(argv[1], failure);
  if (!input) {
    std::fprintf(stderr, "%s: %s\n", argv[1], failure.message.c_str());
    return 1;
  }
  const uint64_t bytes = input->size;
  std::vector<sc5host::ViewRow> rows;

  auto start = Clock::now();
  sc5host::FileView view(module, std::move(input), sc5host::Encoding::Cp437);
  if (!view.open(failure)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], failure.message.c_str());
    return 1;
  }
  view.rows(0, screen, rows);
  std::printf("file: %.1f MB, %d sheets, %d positions a row, a mark every %d rows\n", bytes / 1e6,
              view.sheetCount(), view.positions(), view.rowsPerMark());
  std::printf("first screen (%d rows): %.2f ms, %lld rows read\n", screen, millisecondsSince(start),
              static_cast<long long>(view.rowsRead()));

  start = Clock::now();
  view.readToEnd();
  std::printf("first pass to the end: %.1f ms, %d rows\n", millisecondsSince(start),
              view.rowsSeen());
  const int32_t lastRow = view.rowsSeen() - 1;

  std::mt19937 random(1);
  Times jumped;
  int64_t read = 0;
  for (int i = 0; i < jumps; ++i) {
    const auto first = static_cast<int32_t>(random() % static_cast<unsigned>(lastRow + 1));
    const int64_t before = view.rowsRead();
    start = Clock::now();
    view.rows(first, screen, rows);
    jumped.add(millisecondsSince(start));
    read += view.rowsRead() - before;
  }
  std::printf(
      "%d random jumps: median %.3f ms, 99th percentile %.3f ms, slowest %.3f ms, "
      "%.0f rows read a jump\n",
      jumps, jumped.at(0.5), jumped.at(0.99), jumped.slowest(), static_cast<double>(read) / jumps);

  // Selections of 10 000 rows at random places, totalled from nothing.
  constexpr int32_t kSelectedRows = 10000;
  constexpr int kSelections = 50;
  const int32_t lastColumn = view.lastColumnSeen();
  for (const bool wide : {false, true}) {
    Times totalled;
    sc5host::Totals totals;
    for (int i = 0; i < kSelections; ++i) {
      const auto top =
          static_cast<int32_t>(random() % static_cast<unsigned>(lastRow + 2 - kSelectedRows));
      const int32_t column = 2 + static_cast<int32_t>(random() % 8);
      const sc5host::Range range{top, wide ? 0 : column, top + kSelectedRows - 1,
                                 wide ? lastColumn : column};
      totals = {};
      start = Clock::now();
      sc5host::addRange(view, range, totals);
      totalled.add(millisecondsSince(start));
    }
    std::printf(
        "select and total %d rows x %s (%d at random): median %.1f ms, slowest %.1f ms "
        "(the last: %lld cells, %lld numbers)\n",
        kSelectedRows, wide ? "every column" : "1 column", kSelections, totalled.at(0.5),
        totalled.slowest(), static_cast<long long>(totals.cells),
        static_cast<long long>(totals.numbers));
  }

  // A selection of one column grown by Shift+Down to 10 000 rows: each
  // step adds the row it gained.
  {
    Times grown;
    const auto top =
        static_cast<int32_t>(random() % static_cast<unsigned>(lastRow + 2 - kSelectedRows));
    sc5host::Range range{top, 3, top, 3};
    sc5host::Totals totals;
    sc5host::addRange(view, range, totals);
    for (int32_t step = 1; step < kSelectedRows; ++step) {
      const sc5host::Range next{range.top, range.left, range.bottom + 1, range.right};
      start = Clock::now();
      sc5host::addRange(view, *sc5host::difference(range, next), totals);
      grown.add(millisecondsSince(start));
      range = next;
    }
    std::printf("a selection grown by a row, to %d rows: median %.3f ms, slowest %.3f ms\n",
                kSelectedRows, grown.at(0.5), grown.slowest());
  }

  // The summary of a column, over the whole sheet.
  {
    Times summed;
    sc5host::ColumnStatistics summary;
    for (int i = 0; i < 7; ++i) {
      start = Clock::now();
      sc5host::summarizeColumn(view, 2 + i, summary);
      summed.add(millisecondsSince(start));
    }
    std::printf(
        "column summary (7 columns): median %.1f ms, slowest %.1f ms (the last: %lld cells, "
        "%lld distinct)\n",
        summed.at(0.5), summed.slowest(), static_cast<long long>(summary.totals.cells),
        static_cast<long long>(summary.distinct));
  }

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
