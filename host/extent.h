// A sheet's extent, the one rule every view and --list-sheets use: the rows
// and columns up to the last stored cell, and the columns a left-aligned
// text runs on over.  Formats that lay out a whole table read a sheet twice,
// first to measure it.
#pragma once

#include <cstdint>
#include <vector>

#include "cell.h"

namespace sc5host {

struct SheetExtent {
  int32_t rows = 0;
  int32_t columns = 0;
  int64_t cells = 0;
  int32_t reach = 0;  // columns, with those a left-aligned text runs on over
};

class ExtentSink : public CellSink {
 public:
  SheetExtent extent;
  SheetStart sheet;  // as the module announced it
  int32_t announcedColumns = 0;
  void sheetStart(const SheetStart& start) override;
  void cell(const Cell& cell) override;
  SinkNeeds needs() const override { return {false, false}; }

 private:
  std::vector<uint32_t> widths_;
};

class Reader;

// The extent of the sheet `reader` has just started (none of it read yet),
// from the sheet's map instead of a reading: where the map vouches for the
// sheet, each cell record is a stored cell where the map counts it, so the
// rows, columns and stored cells are the ones measuring gives.  Only for a
// reader that delivers every position of a row, whose shown columns are
// then the announced ones and any further column that holds a cell: a text
// runs on over announced columns only, and `reach` is given as those shown.
// False, the extent untouched, where the map does not vouch for the sheet.
bool mappedExtent(const Reader& reader, const SheetStart& sheet, SheetExtent& extent);

// The columns every view shows of a sheet: those it announces within the
// range, and any further column that holds a cell; [first, end).
struct ShownColumns {
  int32_t first;
  int32_t end;
};
ShownColumns shownColumns(const SheetStart& sheet, const ColumnRange& range,
                          const SheetExtent& extent);

// The width a view gives a column past those the module announced.
inline constexpr uint32_t kExtraColumnWidth = 9;

// The widths of the columns first .. end - 1 as a view shows them: the
// file's widths, and kExtraColumnWidth past the announced columns.
std::vector<uint32_t> shownWidths(const SheetStart& sheet, int32_t first, int32_t end);

}  // namespace sc5host
