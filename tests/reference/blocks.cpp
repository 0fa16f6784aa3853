// The reference registry of output routines (ids to slots by ranges) and
// the typed calls of the ten routines the reading uses, each with the two
// user values last.
#include "reference/state.h"

namespace sc5ref {

namespace {

// The slot of each output routine id: runs of consecutive ids fill runs
// of consecutive slots, listed here by their first slot.
struct IdRange {
  int firstSlot;
  int lastSlot;
  int firstId;
};
constexpr IdRange kIdRanges[] = {
    {0, 29, 1},   {30, 30, 113}, {31, 34, 109}, {35, 39, 31},    {40, 40, 104},
    {41, 80, 36}, {81, 81, 114}, {82, 109, 76}, {110, 113, 105},
};

template <typename Proc_>
Proc_ slotOf(const Proc& p, int id) {
  return reinterpret_cast<Proc_>(p.routines[slotForId(id)]);
}

bool isNoOp(const Proc& p, int id) { return p.routines[slotForId(id)] == noOpRoutine(); }

uint32_t noOp() { return 0; }

}  // namespace

FxRoutine noOpRoutine() { return reinterpret_cast<FxRoutine>(&noOp); }

int slotForId(int id) {
  for (const IdRange& r : kIdRanges) {
    const int slots = r.lastSlot - r.firstSlot + 1;
    if (id >= r.firstId && id < r.firstId + slots) return r.firstSlot + (id - r.firstId);
  }
  return -1;
}

// A slot left at the no-op routine answers 0 and does nothing, so it is not
// called at all: a host that registers no SoBreak never pauses.  (A choice
// of this reading, taken over from the module.)
int16_t callBreak(Proc& p, int32_t kind) {
  if (isNoOp(p, SoBreak)) return 0;
  return slotOf<SoBreakProc>(p, SoBreak)(kind, 0, p.userValue1, p.userValue2);
}

void callTextCell(Proc& p, const TextCellHeader* header, int32_t length, const char* piece,
                  int32_t more) {
  if (isNoOp(p, SoTextCell)) return;
  slotOf<SoTextCellProc>(p, SoTextCell)(header, length, piece, more, p.userValue1, p.userValue2);
}

void callTextMore(Proc& p, int32_t length, const char* piece, int32_t more) {
  if (isNoOp(p, SoTextMore)) return;
  slotOf<SoTextMoreProc>(p, SoTextMore)(length, piece, more, p.userValue1, p.userValue2);
}

void callDataCell(Proc& p, const CellRecord* cell) {
  if (isNoOp(p, SoDataCell)) return;
  slotOf<SoDataCellProc>(p, SoDataCell)(cell, p.userValue1, p.userValue2);
}

void callColumnsBegin(Proc& p) {
  if (isNoOp(p, SoColumnsBegin)) return;
  slotOf<SoColumnsBeginProc>(p, SoColumnsBegin)(p.userValue1, p.userValue2);
}

void callColumnInfo(Proc& p, const ColumnInfoRecord* column) {
  if (isNoOp(p, SoColumnInfo)) return;
  slotOf<SoColumnInfoProc>(p, SoColumnInfo)(column, p.userValue1, p.userValue2);
}

void callColumnsEnd(Proc& p) {
  if (isNoOp(p, SoColumnsEnd)) return;
  slotOf<SoColumnsEndProc>(p, SoColumnsEnd)(p.userValue1, p.userValue2);
}

void callSectionStart(Proc& p) {
  if (isNoOp(p, SoSectionStart)) return;
  slotOf<SoSectionStartProc>(p, SoSectionStart)(1, 0, 0, p.userValue1, p.userValue2);
}

void callQueryRange(Proc& p, uint32_t* range) {
  if (isNoOp(p, SoQueryRange)) return;
  slotOf<SoQueryRangeProc>(p, SoQueryRange)(1, range, p.userValue1, p.userValue2);
}

void callSectionSetting(Proc& p) {
  if (isNoOp(p, SoSectionSetting)) return;
  slotOf<SoSectionSettingProc>(p, SoSectionSetting)(84, 2415080, 1, 0, p.userValue1, p.userValue2);
}

}  // namespace sc5ref
