// One scan over the rows shown.
#include "shown_rows.h"

#include <algorithm>

namespace sc5host {

bool scanShownRows(FileView& view, const ShownRows& shown, const FileView::Visitor& visit,
                   const FileView::Progress& progress, int64_t& counted) {
  if (shown.all) {
    const bool went =
        view.scan(0, kMaxRows, visit, progress) != FileView::ScanEnd::Interrupted;
    counted = view.rowsSeen();
    return went;
  }
  counted = static_cast<int64_t>(shown.rows.size());
  if (shown.rows.empty()) return true;
  // A bit a row: 4 KiB for a whole sheet, whatever the list holds.
  std::vector<bool> listed(static_cast<size_t>(kMaxRows));
  int32_t first = kMaxRows, last = -1;
  for (const int32_t row : shown.rows) {
    if (row < 0 || row >= kMaxRows) continue;
    listed[static_cast<size_t>(row)] = true;
    first = std::min(first, row);
    last = std::max(last, row);
  }
  if (last < 0) return true;
  const FileView::Visitor only = [&](const Cell& cell) {
    return !listed[static_cast<size_t>(cell.row)] || visit(cell);
  };
  return view.scan(first, last, only, progress) != FileView::ScanEnd::Interrupted;
}

}  // namespace sc5host
