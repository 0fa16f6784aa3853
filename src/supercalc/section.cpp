// Section start: announces the current sheet and its columns (heading and
// width), loading the sheet's layout first when another one is loaded.  The
// reading position is left where it was found.
#include <algorithm>

#include "input/block_reader.h"
#include "interface/blocks.h"
#include "interface/output_routines.h"
#include "supercalc/file_layout.h"
#include "supercalc/sheet_layout.h"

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

extern "C" int16_t FxStreamSection(LocalBlock* local, ProcBlock* proc) {
  using namespace sc5;
  FilterState& state = proc->state;
  state.stream = local;
  callSectionStart(*proc);
  callSectionSetting(*proc);
  if (state.sheetIndex != state.loadedSheet) {
    const int32_t position = currentPosition(state);
    state.loadedSheet = state.sheetIndex;
    loadSheetLayout(state.sheetIndex, state);
    (void)reposition(position, kAbsolute, state);
  }
  callColumnsBegin(*proc);
  ColumnInfoRecord column{};
  const int lastColumn = std::min<int>(state.lastColumn, kLastColumnIndex);
  for (int i = 0; i <= lastColumn; ++i) {
    column.width = state.columnWidths[i];
    writeHeading(i, column.heading);
    callColumnInfo(*proc, &column);
  }
  callColumnsEnd(*proc);
  return FxOk;
}
