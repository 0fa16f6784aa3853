// One scan over the rows shown.
#include "row_set.h"

namespace sc5host {

// Scans the whole sheet or just the listed rows; `counted` is set even when progress stops the
// scan, and rowsSeen is read after the scan it reports on.
bool scanRowSet(FileView& view, const RowSet& shown, const FileView::Visitor& visit,
                const FileView::Progress& progress, int64_t& counted) {
  if (shown.all) {
    const bool went = view.scan(0, kMaxRows, visit, progress) != FileView::ScanEnd::Interrupted;
    counted = view.rowsSeen();
    return went;
  }
  counted = static_cast<int64_t>(shown.rows.size());
  return view.scanRows(shown.rows, visit, progress) != FileView::ScanEnd::Interrupted;
}

}  // namespace sc5host
