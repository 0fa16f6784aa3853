// A column in words: the column summary's lines, and the statistics of
// columns as the rows of a table, each number in the column's format (the
// format its numbers share, else general; sums and deviations of dates
// and times as general numbers).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "column_statistics.h"
#include "file_view.h"

namespace sc5host {

// The statistics of one column over every row of the sheet, or of the
// rows in `rows` only (sheet rows, each once) when given; false when
// `progress` stopped the reading.
bool summarizeColumn(FileView& view, int32_t column, ColumnStatistics& summary,
                     const FileView::Progress& progress = nullptr,
                     const std::vector<int32_t>* rows = nullptr);

// The summary as the panel shows it, a line each.
std::vector<std::string> summaryLines(const ColumnStatistics& summary, const std::string& sheet,
                                      int32_t dateBase);

// The statistics table: its headings ("column", "cells", ... "std dev"),
// and a column's row of texts under them (the numbers' statistics empty
// when it holds none, the deviation empty for fewer than two).
const std::vector<std::string>& statisticsHeadings();
std::vector<std::string> statisticsRow(const ColumnStatistics& statistics, int32_t dateBase);

}  // namespace sc5host
