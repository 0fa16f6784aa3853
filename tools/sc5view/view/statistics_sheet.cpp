// The statistics of every column as a sheet of its own: a row a column of
// the sheet, its counts and its numbers' statistics in the column's format.
#include "host/column_statistics.h"
#include "host/column_summary.h"
#include "table_sheet.h"
#include "viewer.h"

namespace sc5view {

void Viewer::statistics() {
  const int32_t last = std::max(0, columns() - 1);
  std::vector<sc5host::ColumnStatistics> all;
  // Of the rows shown.
  const std::vector<int32_t>* shown = shownOrder();
  const sc5host::RowSet rows =
      shown != nullptr ? sc5host::RowSet::only(*shown) : sc5host::RowSet::every();
  const int scans =
      sc5host::columnStatistics(*view_, 0, last, rows, all, progress("Statistics of every column"));
  cached_ = false;  // the reading moved
  if (scans == 0) {
    say("Stopped the statistics of every column");
    return;
  }
  TableSheet sheet;
  for (const std::string& heading : sc5host::statisticsHeadings())
    sheet.columns.push_back({heading, sheet.columns.size() > 0, 24});
  const int32_t dateBase = view_->sheetStart().dateBase;
  for (const sc5host::ColumnStatistics& s : all)
    sheet.rows.push_back(sc5host::statisticsRow(s, dateBase));
  sheet.row = static_cast<size_t>(column_);
  sheet.title = "Statistics of every column of " + sheetName() + ": " + std::to_string(all.size()) +
                " columns, " + std::to_string(all.empty() ? 0 : all.front().rows) +
                (shown != nullptr ? " rows shown" : " rows");
  sheet.hint = "Enter goes to the column  Esc back";
  sheet.ends = {kEnter};
  if (showTable(sheet) == kEnter && sheet.row < all.size()) {
    if (!extending_) anchor_.reset();  // a move ends a selection
    column_ = all[sheet.row].column;
  }
}

}  // namespace sc5view
