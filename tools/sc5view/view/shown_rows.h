// The rows the view shows, in the order it shows them: the sheet's rows
// that meet every filter, sorted by the sort keys.  The cursor, the
// selection and the screen count positions in this list; with neither a
// sort nor a filter the list is every row of the grid in the file's order
// and a position is the sheet row itself.  The list and its inverse are
// at most 32 768 int32s each, so they keep the view's memory flat.
#pragma once

#include <cstdint>
#include <vector>

#include "host/file_view.h"
#include "host/row_filter.h"
#include "host/row_order.h"

namespace sc5view {

struct ShownRows {
  std::vector<sc5host::SortKey> keys;
  std::vector<sc5host::KeyColumn> keyColumns;  // the values of each key's column, by sheet row
  std::vector<sc5host::RowCondition> filters;
  std::vector<int32_t> filtered;    // the rows meeting every filter, in the file's order
  int32_t sheetRows = 0;            // the sheet's rows up to its last stored cell
  std::vector<int32_t> order;       // position -> sheet row
  std::vector<int32_t> positionOf;  // sheet row -> position, -1 when not shown

  bool active() const { return !keys.empty() || !filters.empty(); }
  int32_t count() const {
    return active() ? static_cast<int32_t>(order.size()) : sc5host::kMaxRows;
  }
  int32_t sheetRow(int32_t position) const {
    if (!active()) return position;
    return position >= 0 && position < count() ? order[static_cast<size_t>(position)] : -1;
  }
  // -1 when the row is not shown.
  int32_t position(int32_t sheetRow) const {
    if (!active()) return sheetRow;
    return sheetRow >= 0 && sheetRow < sc5host::kMaxRows ? positionOf[static_cast<size_t>(sheetRow)]
                                                         : -1;
  }
};

}  // namespace sc5view
