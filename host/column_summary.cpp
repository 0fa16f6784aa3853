// The column summary and the statistics table's rows.
#include "column_summary.h"

#include <cmath>

#include "cell_ref.h"

namespace sc5host {

namespace {

// The statistics in the table's order: the counts, then the numbers'.
enum Field {
  kColumn,
  kCells,
  kNumbers,
  kTexts,
  kEmpty,
  kErrors,
  kDistinct,
  kMinimum,
  kMaximum,
  kSum,
  kMean,
  kMedian,
  kDeviation,
  // Stays last: its value, 13, sizes a table row, and the order above must match the strings in
  // statisticsHeadings, since the two are paired by position alone.
  kFields
};

}  // namespace

bool summarizeColumn(FileView& view, int32_t column, ColumnStatistics& summary,
                     const FileView::Progress& progress, const std::vector<int32_t>* rows) {
  std::vector<ColumnStatistics> one;
  const RowSet shown = rows != nullptr ? RowSet::only(*rows) : RowSet::every();
  // The result is the number of scans taken, so 0 means the reading was stopped; `summary` then
  // keeps what the caller had in it.
  if (columnStatistics(view, column, column, shown, one, progress) == 0) return false;
  summary = one.front();
  return true;
}

const std::vector<std::string>& statisticsHeadings() {
  static const std::vector<std::string> kHeadings = {
      "column", "cells", "numbers", "texts", "empty",  "errors", "distinct",
      "min",    "max",   "sum",     "mean",  "median", "std dev"};
  return kHeadings;
}

std::vector<std::string> statisticsRow(const ColumnStatistics& s, int32_t dateBase) {
  const Totals& t = s.totals;
  // Every text starts empty, and a statistic skipped below stays so, which keeps the later ones
  // under their headings.
  std::vector<std::string> row(kFields);
  row[kColumn] = columnHeading(s.column);
  row[kCells] = std::to_string(t.cells);
  row[kNumbers] = std::to_string(t.numbers);
  row[kTexts] = std::to_string(t.texts);
  row[kEmpty] = std::to_string(s.empties());
  row[kErrors] = std::to_string(s.errors);
  row[kDistinct] = std::to_string(s.distinct);
  // Without numbers the mean and median are plain 0, which would read as real results.
  if (t.numbers > 0) {
    row[kMinimum] = totalText(t, t.minimum, dateBase);
    row[kMaximum] = totalText(t, t.maximum, dateBase);
    // The last argument marks a sum, which for dates or times is written as a general number; the
    // deviation passes it too.
    row[kSum] = totalText(t, t.sum.value(), dateBase, true);
    row[kMean] = totalText(t, s.mean(), dateBase);
    row[kMedian] = totalText(t, s.median, dateBase);
  }
  // The deviation is NaN for fewer than two numbers: a column holding one number shows a mean but
  // no deviation.
  if (!std::isnan(s.deviation)) row[kDeviation] = totalText(t, s.deviation, dateBase, true);
  return row;
}

std::vector<std::string> summaryLines(const ColumnStatistics& s, const std::string& sheet,
                                      int32_t dateBase) {
  std::vector<std::string> lines;
  lines.push_back("Column " + columnHeading(s.column) + " of " + sheet +
                  (s.listed ? ", the " + std::to_string(s.rows) + " rows shown"
                            : ", rows 1 to " + std::to_string(s.rows)));
  lines.emplace_back();
  const std::vector<std::string> row = statisticsRow(s, dateBase);
  const auto line = [&](const char* name, Field field) {
    std::string text = name;
    // Pads the name so that the values line up from the 13th character; a name longer than 12
    // would be cut.
    text.resize(12, ' ');
    lines.push_back(text + row[field]);
  };
  line("cells", kCells);
  line("numbers", kNumbers);
  line("texts", kTexts);
  // Left out when zero, whereas the table's row always gives the count.
  if (s.errors > 0) line("errors", kErrors);
  line("empty", kEmpty);
  line("distinct", kDistinct);
  if (s.totals.numbers > 0) {
    line("minimum", kMinimum);
    line("maximum", kMaximum);
    line("sum", kSum);
    line("mean", kMean);
    line("median", kMedian);
  }
  // An empty text here stands for a NaN deviation, as statisticsRow left it.
  if (!row[kDeviation].empty()) line("std dev", kDeviation);
  return lines;
}

}  // namespace sc5host
