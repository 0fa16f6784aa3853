// Section start: announces the current sheet and its columns (heading and
// width), loading the sheet's layout first when another one is loaded.  The
// reading position is left where it was found.
#include "supercalc/section.h"

#include <algorithm>

#include "input/block_reader.h"
#include "state/output_routines.h"
#include "supercalc/file_layout.h"
#include "supercalc/sheet_layout.h"

namespace sc5 {

namespace {

// "A" to "Z", then "AA" to "IV".
void writeHeading(int column, char* heading) {
  if (column < 26) {
    heading[0] = static_cast<char>('A' + column);
    heading[1] = '\0';
  } else {
    heading[0] = static_cast<char>('A' + column / 26 - 1);
    heading[1] = static_cast<char>('A' + column % 26);
    heading[2] = '\0';
  }
}

}  // namespace

void announceSection(ProcBlock& proc) {
  FilterState& state = proc.state;
  callSectionStart(proc);
  callSectionSetting(proc);
  ensureLayoutLoaded(state, currentPosition(state));
  callColumnsBegin(proc);
  ColumnInfoRecord column{};
  const int lastColumn = std::min<int>(state.lastColumn, kLastColumnIndex);
  for (int i = 0; i <= lastColumn; ++i) {
    column.width = state.columnWidths[i];
    writeHeading(i, column.heading);
    callColumnInfo(proc, &column);
  }
  callColumnsEnd(proc);
}

}  // namespace sc5
