// The statistics of columns over the rows shown: per column its cells,
// numbers, texts, errors and empty positions, its distinct values, and the
// minimum, maximum, exact sum, mean, median and sample standard deviation
// of its numbers.
//
// The median and the distinct values need every value: the numbers (and a
// 64-bit hash of each text) are kept per column in blocks from a pool of
// `valueBudget` slots of 8 bytes, so memory stays within it whatever the
// sheet holds.  One scan counts every column and keeps the values of as
// many as the pool holds; a column the pool runs out for gives its blocks
// back and is read again in a later scan, beside as many others as the
// pool holds by their counts, known by then.  A sheet whose values fit is
// read once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "file_view.h"
#include "range_totals.h"
#include "row_set.h"

namespace sc5host {

// 2 M values (16 MiB): a sheet of 2 M cells in one scan.
inline constexpr size_t kValueBudget = size_t{1} << 21;

struct ColumnStatistics {
  int32_t column = 0;
  int64_t rows = 0;      // the rows counted
  bool listed = false;   // of a list of rows (those a filter leaves shown), not every row
  Totals totals;         // cells, numbers, texts, exact sum, minimum, maximum, shared format
  int64_t errors = 0;    // errors, infinities and not-a-numbers
  int64_t distinct = 0;  // numbers by value, texts by their bytes, errors by their marker
  double median = 0;     // of the numbers, from their sorted values
  // The sample standard deviation (divided by n - 1), from the exact mean;
  // NaN for fewer than two numbers.
  double deviation = 0;
  int64_t empties() const { return rows - totals.cells; }
  double mean() const;
};

// The statistics of columns first .. last (0-based, inclusive) of the
// current sheet over the rows shown, into `out` (one a column, in order).
// The scans of the sheet it took (1 when every value fitted the pool); 0
// when `progress` stopped the reading.
int columnStatistics(FileView& view, int32_t first, int32_t last, const RowSet& shown,
                     std::vector<ColumnStatistics>& out,
                     const FileView::Progress& progress = nullptr,
                     size_t valueBudget = kValueBudget);

}  // namespace sc5host
