/* The public header used from C: its declarations and layout checks
 * compile as C11, and a host's routine types convert as documented. */
#include "sc5filter.h"

static int16_t answerBreak(int32_t kind, int32_t zero, uint32_t user1, uint32_t user2) {
  (void)zero;
  (void)user1;
  (void)user2;
  return kind == FxBreakCell ? 1 : 0;
}

int main(void) {
  SoBreakProc onBreak = answerBreak;
  FxRoutine generic = (FxRoutine)onBreak;
  CellRecord cell = {0};
  FxRoutine table[FxRtnSlotCount] = {0};
  (void)table;
  cell.size = sizeof cell;
  if (cell.size != 40 || sizeof(TextCellHeader) != 12 || sizeof(ColumnInfoRecord) != 48) return 1;
  if (SoSectionSetting != 99 || FxInfoBuildTime != 9 || FxNotSuperCalc5 != -2) return 1;
  return ((SoBreakProc)generic)(FxBreakCell, 0, 0, 0) == 1 ? 0 : 1;
}
