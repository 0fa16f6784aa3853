// Prints what the view's frequency table and statistics sheet hold for a
// file's first sheet, as tab-separated lines, for tests that judge them
// with pandas:
//
//   tables_print FILE frequency COLUMN   value, count, percent (by count)
//   tables_print FILE statistics         a column's texts as the sheet shows
//                                        them, then min, max, sum, mean,
//                                        median and deviation at full precision
#include <cstdio>
#include <string>

#include "cell_ref.h"
#include "column_statistics.h"
#include "column_summary.h"
#include "frequency.h"
#include "host_file.h"
#include "module.h"

namespace {

void printLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i == 0 ? "" : "\t") + fields[i];
  std::printf("%s\n", line.c_str());
}

std::string full(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[2] : "";
  if (argc < 3 || (mode == "frequency" && argc < 4)) {
    std::fprintf(stderr,
                 "usage: tables_print FILE frequency COLUMN | tables_print FILE statistics\n");
    return 2;
  }
  sc5host::Module module;
  std::string error;
  if (!sc5host::loadModule("", module, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  sc5host::Failure failure;
  auto input = sc5host::openInput(argv[1], failure);
  if (!input) {
    std::fprintf(stderr, "%s\n", failure.message.c_str());
    return 1;
  }
  sc5host::FileView view(module, std::move(input), sc5host::Encoding::Cp437);
  if (!view.open(failure)) {
    std::fprintf(stderr, "%s\n", failure.message.c_str());
    return 1;
  }
  if (mode == "frequency") {
    uint16_t column = 0;
    if (!sc5host::parseColumn(argv[3], column)) return 2;
    sc5host::FrequencyTable table;
    sc5host::countValues(view, column, sc5host::RowSet::every(), table);
    for (const sc5host::FrequencyEntry& entry : table.entries)
      printLine({entry.shown, std::to_string(entry.count),
                 sc5host::percentText(entry.count, table.rows)});
    return 0;
  }
  view.readToEnd();
  std::vector<sc5host::ColumnStatistics> all;
  sc5host::columnStatistics(view, 0, view.columnsSeen() - 1, sc5host::RowSet::every(), all);
  for (const sc5host::ColumnStatistics& s : all) {
    std::vector<std::string> fields = sc5host::statisticsRow(s, view.sheetStart().dateBase);
    for (const double value : {s.totals.minimum, s.totals.maximum, s.totals.sum.value(), s.mean(),
                               s.median, s.deviation})
      fields.push_back(full(value));
    printLine(fields);
  }
  return 0;
}
