// The interactive view's reading on a large file, as the viewer drives it:
// the first screen (and the rows read for it), the first pass to the end,
// then jumps to random screens, each a restore plus reading to its rows;
// the totals of a selection of 10 000 rows (one column, and every column)
// at random places, a selection grown row by row, and the summary of a
// column; a sort of the whole sheet by one column and filters of it
// (a comparison, a text, a regular expression, a cell's value), the
// frequency table of a column and the statistics of every column (the
// view's F and I), each reading the file as the view does; and the
// process's peak memory.
//
//   view_bench FILE [SCREEN_ROWS] [JUMPS]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "column_statistics.h"
#include "column_summary.h"
#include "file_view.h"
#include "frequency.h"
#include "host_file.h"
#include "module.h"
#include "range_totals.h"
#include "row_filter.h"
#include "row_order.h"
#include "row_set.h"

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
  // (A sheet of fewer rows is selected whole.)
  const int32_t selectedRows = std::min(10000, lastRow + 1);
  constexpr int kSelections = 50;
  const int32_t lastColumn = view.lastColumnSeen();
  for (const bool wide : {false, true}) {
    Times totalled;
    sc5host::Totals totals;
    for (int i = 0; i < kSelections; ++i) {
      const auto top =
          static_cast<int32_t>(random() % static_cast<unsigned>(lastRow + 2 - selectedRows));
      const int32_t column = 2 + static_cast<int32_t>(random() % 8);
      const sc5host::Range range{top, wide ? 0 : column, top + selectedRows - 1,
                                 wide ? lastColumn : column};
      totals = {};
      start = Clock::now();
      sc5host::addRange(view, range, totals);
      totalled.add(millisecondsSince(start));
    }
    std::printf(
        "select and total %d rows x %s (%d at random): median %.1f ms, slowest %.1f ms "
        "(the last: %lld cells, %lld numbers)\n",
        selectedRows, wide ? "every column" : "1 column", kSelections, totalled.at(0.5),
        totalled.slowest(), static_cast<long long>(totals.cells),
        static_cast<long long>(totals.numbers));
  }

  // A selection of one column grown by Shift+Down to 10 000 rows: each
  // step adds the row it gained.
  {
    Times grown;
    const auto top =
        static_cast<int32_t>(random() % static_cast<unsigned>(lastRow + 2 - selectedRows));
    sc5host::Range range{top, 3, top, 3};
    sc5host::Totals totals;
    sc5host::addRange(view, range, totals);
    for (int32_t step = 1; step < selectedRows; ++step) {
      const sc5host::Range next{range.top, range.left, range.bottom + 1, range.right};
      start = Clock::now();
      sc5host::addRange(view, *sc5host::difference(range, next), totals);
      grown.add(millisecondsSince(start));
      range = next;
    }
    std::printf("a selection grown by a row, to %d rows: median %.3f ms, slowest %.3f ms\n",
                selectedRows, grown.at(0.5), grown.slowest());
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

  // The whole sheet sorted by one column, up and down: the column read by
  // one scan, then the stable sort of every row by it.
  std::vector<int32_t> everyRow(static_cast<size_t>(lastRow + 1));
  for (int32_t r = 0; r <= lastRow; ++r) everyRow[static_cast<size_t>(r)] = r;
  for (const bool descending : {false, true}) {
    Times sorted;
    size_t placed = 0;
    for (int i = 0; i < 7; ++i) {
      const sc5host::SortKey key{2 + i, descending};
      start = Clock::now();
      auto column = sc5host::readKeyColumn(view, key.column, lastRow + 1);
      if (!column) return 1;
      const std::vector<int32_t> order = sc5host::sortRows(everyRow, {&key, 1}, {&*column, 1});
      sorted.add(millisecondsSince(start));
      placed = order.size();
    }
    std::printf("sort %zu rows by one column, %s (7 columns): median %.1f ms, slowest %.1f ms\n",
                placed, descending ? "descending" : "ascending", sorted.at(0.5), sorted.slowest());
  }

  // Filters of the whole sheet on one column: each condition's column is
  // read by one scan and every row tested.
  {
    struct Filter {
      const char* what;
      const char* typed;  // as the command line takes it, for a column letter in front
    };
    const Filter filters[] = {
        {"a comparison (> 50000)", "> 50000"},
        {"a text (Fuel)", "~ Fuel"},
        {"a regular expression (~^[FR])", "~^[FR]"},
        {"the cursor's value", nullptr},
    };
    std::vector<sc5host::ViewRow> firstRow;
    view.rows(0, 1, firstRow);
    const int32_t dateBase = view.sheetStart().dateBase;
    for (const Filter& filter : filters) {
      Times filtered;
      size_t kept = 0;
      for (int i = 0; i < 7; ++i) {
        const int32_t column = 2 + i;
        std::string error;
        std::optional<sc5host::RowCondition> condition;
        if (filter.typed) {
          const std::string typed =
              std::string(1, static_cast<char>('A' + column)) + " " + filter.typed;
          condition = sc5host::parseCondition(typed, error);
        } else {
          condition = sc5host::RowCondition{};
          condition->column = column;
          condition->test = sc5host::RowCondition::Test::SameValue;
          if (static_cast<size_t>(column) < firstRow[0].size())
            condition->cell = firstRow[0][static_cast<size_t>(column)];
        }
        std::optional<sc5host::PreparedCondition> prepared;
        if (condition) prepared = sc5host::prepareCondition(*condition, dateBase, error);
        if (!prepared) {
          std::fprintf(stderr, "%s: %s\n", filter.what, error.c_str());
          return 1;
        }
        start = Clock::now();
        const sc5host::FilterResult result = sc5host::filterRows(view, everyRow, {&*prepared, 1});
        filtered.add(millisecondsSince(start));
        kept = result.rows.size();
      }
      std::printf(
          "filter %d rows by %s (7 columns): median %.1f ms, slowest %.1f ms (the last kept %zu)\n",
          lastRow + 1, filter.what, filtered.at(0.5), filtered.slowest(), kept);
    }
  }

  // The frequency table of a column, by count, over every row.
  {
    Times counted;
    sc5host::FrequencyTable table;
    for (int i = 0; i < 7; ++i) {
      table = {};
      start = Clock::now();
      if (!sc5host::countValues(view, 2 + i, sc5host::RowSet::every(), table)) return 1;
      counted.add(millisecondsSince(start));
    }
    std::printf(
        "frequency table of a column (7 columns): median %.1f ms, slowest %.1f ms (the last: %lld "
        "rows, %zu values)\n",
        counted.at(0.5), counted.slowest(), static_cast<long long>(table.rows),
        table.entries.size());
  }

  // The statistics of every column, over every row.
  {
    Times described;
    std::vector<sc5host::ColumnStatistics> statistics;
    int scans = 0;
    for (int i = 0; i < 5; ++i) {
      statistics.clear();
      start = Clock::now();
      scans = sc5host::columnStatistics(view, 0, lastColumn, sc5host::RowSet::every(), statistics);
      described.add(millisecondsSince(start));
      if (scans == 0) return 1;
    }
    std::printf(
        "statistics of every column (%d columns, 5 times): median %.1f ms, slowest %.1f ms, %d "
        "scan%s\n",
        lastColumn + 1, described.at(0.5), described.slowest(), scans, scans == 1 ? "" : "s");
  }

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
