// The rows a computation over a sheet covers: every row of the current
// sheet, or a list of them (the rows a filter leaves shown), read by one
// scan of the FileView from the first listed row to the last, whatever
// order the list is in (FileView::scanRows).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "file_view.h"

namespace sc5host {

struct RowSet {
  bool all = true;                // every row of the sheet
  std::span<const int32_t> rows;  // else these (0-based, each once)

  static RowSet every() { return {}; }
  static RowSet only(std::span<const int32_t> rows) { return {false, rows}; }
};

// Every stored cell of the rows, in row order, to `visit`; the rows
// counted into `counted` (those listed, or every row up to the sheet's
// last stored cell).  False when `progress` stopped the reading.
bool scanRowSet(FileView& view, const RowSet& shown, const FileView::Visitor& visit,
                const FileView::Progress& progress, int64_t& counted);

}  // namespace sc5host
