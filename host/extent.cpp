// Measuring a sheet, and the column widths a view gives it.
#include "extent.h"

#include <algorithm>

#include "reader.h"
#include "sc5filter.h"
#include "sheet_map.h"

namespace sc5host {

void ExtentSink::sheetStart(const SheetStart& start) {
  // Everything is reset here, so one sink can measure several sheets in turn and holds the figures
  // of the last one started.
  extent = {};
  sheet = start;
  widths_.clear();
  for (const Column& column : start.columns) widths_.push_back(column.width);
  announcedColumns = static_cast<int32_t>(start.columns.size());
}

void ExtentSink::cell(const Cell& cell) {
  if (cell.kind == CellKind::Empty) return;
  ++extent.cells;
  // Rows and columns count from 0, hence the 1 added to turn an index into a count.
  extent.rows = std::max(extent.rows, cell.row + 1);
  extent.columns = std::max(extent.columns, cell.column + 1);
  int32_t reach = cell.column + 1;
  if (cell.kind == CellKind::Text &&
      (cell.alignment == FxAlignLeft || cell.alignment == FxAlignNone)) {
    // Characters, as bytes of the file: one each in every code page.
    size_t room = 0;
    // With widths of 9, a 12-byte text in column 1 has room 9 there and 18 after column 2, so
    // reach stops at 3.
    for (auto c = static_cast<size_t>(cell.column); c < widths_.size(); ++c, ++reach) {
      room += widths_[c];
      if (room >= cell.text.size()) break;
    }
    // A text too long for the remaining columns leaves the loop with reach one past their number.
    // A cell beyond the announced columns is cut back here too, but extent.columns restores it
    // below.
    reach = std::min(reach, static_cast<int32_t>(widths_.size()));
  }
  extent.reach = std::max({extent.reach, extent.columns, reach});
}

bool mappedExtent(const Reader& reader, const SheetStart& sheet, SheetExtent& extent) {
  const auto announced = static_cast<int32_t>(sheet.columns.size());
  const ColumnRange range = reader.columns();
  // The range must start at column 0 and go at least one column past the announced ones, otherwise
  // the caller has to measure by reading.
  if (range.first != 0 || range.last < announced || reader.input().readAt) return false;
  const SheetMap map = mapSheet(reader.input(), reader.place().record, announced + 1);
  if (!map.splittable) return false;
  extent.rows = map.lastCellRow + 1;
  extent.columns = map.cellColumns;
  extent.cells = map.storedCells;
  extent.reach = std::max(announced, map.cellColumns);
  return true;
}

ShownColumns shownColumns(const SheetStart& sheet, const ColumnRange& range,
                          const SheetExtent& extent) {
  const int32_t first = range.first;
  // range.last is inclusive, so the end is one more.
  const int32_t announced =
      std::min<int32_t>(static_cast<int32_t>(sheet.columns.size()), int32_t{range.last} + 1);
  // Including first keeps the end from falling before it: a range from column 5 on a sheet of 3
  // columns gives the empty [5, 5).
  return {first, std::max({announced, extent.columns, first})};
}

std::vector<uint32_t> shownWidths(const SheetStart& sheet, int32_t first, int32_t end) {
  std::vector<uint32_t> widths;
  // first must not be negative, as c indexes the columns once it is below their number. An end at
  // or before first gives no widths.
  for (int32_t c = first; c < end; ++c)
    widths.push_back(c < static_cast<int32_t>(sheet.columns.size())
                         ? sheet.columns[static_cast<size_t>(c)].width
                         : kExtraColumnWidth);
  return widths;
}

}  // namespace sc5host
