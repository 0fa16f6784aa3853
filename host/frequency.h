// A column's frequency table: each distinct value it shows (the text the
// grid shows for its cells, empty cells as the empty text) with the number
// of rows showing it, over the rows shown.  A sheet has at most 32 768
// rows, so the table has at most that many entries, whatever the column
// holds; it is made by one scan of the sheet and a hash of the texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_view.h"
#include "row_set.h"

namespace sc5host {

struct FrequencyEntry {
  std::string shown;  // the text the grid shows; empty for empty cells
  ViewCell cell;      // the first cell met showing it, which orders it by value
  int64_t count = 0;
};

struct FrequencyTable {
  int32_t column = 0;
  int64_t rows = 0;  // the rows counted: the counts add up to it
  std::vector<FrequencyEntry> entries;
  int64_t largest() const;  // the highest count (0 for none)
};

enum class FrequencyOrder {
  ByCount,  // the most frequent first, equal counts by value
  ByValue,  // numbers by value, then texts in the sort's order, errors, the empty
};

// The table of `column` over the rows shown, in `order`; false when
// `progress` stopped the reading.
bool countValues(FileView& view, int32_t column, const RowSet& shown, FrequencyTable& table,
                 FrequencyOrder order = FrequencyOrder::ByCount,
                 const FileView::Progress& progress = nullptr);

// Puts the entries in `order`.
void orderEntries(FrequencyTable& table, FrequencyOrder order);

// Values in the by-value order: true when `a` comes before `b`.
bool valueBefore(const FrequencyEntry& a, const FrequencyEntry& b);

// A count as a percent of the rows, to two decimals ("33.33%").
std::string percentText(int64_t count, int64_t rows);

}  // namespace sc5host
