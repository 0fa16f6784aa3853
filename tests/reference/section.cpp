// The reference section start: the announcement, the layout of the sheet to
// be read, and one column record per column with its heading.
#include "reference/state.h"

namespace sc5ref {

void streamSection(Proc& p) {
  State& s = p.state;
  callSectionStart(p);
  callSectionSetting(p);
  if (s.sheetIndex != s.loadedSheet) {
    const int32_t position = currentPosition(s);
    s.loadedSheet = s.sheetIndex;
    loadSheetLayout(s, s.sheetIndex);
    reposition(s, position, 0);
  }
  callColumnsBegin(p);
  ColumnInfoRecord column{};
  // lastColumn is at most 255: the last heading is IV.
  for (int i = 0; i <= s.lastColumn; ++i) {
    column.width = s.columnWidths[i];
    if (i < 26) {
      column.heading[0] = static_cast<char>('A' + i);
      column.heading[1] = 0;
    } else {
      column.heading[0] = static_cast<char>('A' + i / 26 - 1);
      column.heading[1] = static_cast<char>('A' + i % 26);
      column.heading[2] = 0;
    }
    callColumnInfo(p, &column);
  }
  callColumnsEnd(p);
}

}  // namespace sc5ref
