// A column in numbers: its cells, numbers, texts and other values, the
// empty positions up to the sheet's last row, the distinct values (counted
// up to a bound, so that memory stays flat), and the minimum, maximum, sum
// and mean of its numbers.  One reading of the sheet, through its marks,
// that progress can stop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_view.h"
#include "range_totals.h"

namespace sc5host {

// Distinct values are counted up to this many.
inline constexpr size_t kDistinctBound = 10000;

struct ColumnSummary {
  int32_t column = 0;
  int32_t rows = 0;     // the sheet's rows, up to its last stored cell (or the rows listed)
  bool listed = false;  // of the rows listed only
  Totals totals;        // cells, numbers, texts, sum, minimum, maximum
  int64_t others = 0;   // errors, infinities, not-a-numbers
  size_t distinct = 0;
  bool moreDistinct = false;  // more than kDistinctBound
  int64_t empties() const { return rows - totals.cells; }
};

// False when `progress` stopped the reading.  Of the rows in `rows` only
// (sheet rows, each once), when given.
bool summarizeColumn(sc5host::FileView& view, int32_t column, ColumnSummary& summary,
                     const sc5host::FileView::Progress& progress = nullptr,
                     const std::vector<int32_t>* rows = nullptr);

// The summary as the panel shows it, a line each.
std::vector<std::string> summaryLines(const ColumnSummary& summary, const std::string& sheet,
                                      int32_t dateBase);

}  // namespace sc5host
