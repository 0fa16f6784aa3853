// Typed calls of the host's output routines.  Each looks up its id's slot in
// the proc block and passes the two user values last; nothing else in the
// module touches the routine table's addresses.
#pragma once

#include <cstdint>

#include "state/blocks.h"
#include "state/routine_slots.h"

namespace sc5 {

template <typename Proc>
inline Proc outputRoutine(const ProcBlock& proc, int16_t id) {
  // The slot holds the host's routine of this id with exactly this type, or
  // the no-op routine, which may be called with any argument list.
  return reinterpret_cast<Proc>(proc.soRoutines[slotForId(id)]);
}

inline int16_t callBreak(const ProcBlock& p, int32_t kind) {
  return outputRoutine<SoBreakProc>(p, SoBreak)(kind, 0, p.userValue1, p.userValue2);
}

inline void callTextCell(const ProcBlock& p, const TextCellHeader* header, int32_t length,
                         const char* piece, int32_t more) {
  outputRoutine<SoTextCellProc>(p, SoTextCell)(header, length, piece, more, p.userValue1,
                                               p.userValue2);
}

inline void callTextMore(const ProcBlock& p, int32_t length, const char* piece, int32_t more) {
  outputRoutine<SoTextMoreProc>(p, SoTextMore)(length, piece, more, p.userValue1, p.userValue2);
}

inline void callDataCell(const ProcBlock& p, const CellRecord* cell) {
  outputRoutine<SoDataCellProc>(p, SoDataCell)(cell, p.userValue1, p.userValue2);
}

// The two calls of an empty grid position, looked up once for a run of
// them: a host registers its routines and user values between stream calls,
// never during one (calls that share a proc block do not overlap), so what
// the slots hold at the start of the run holds for all of it.
struct EmptyPositionCalls {
  SoDataCellProc dataCell;
  SoBreakProc cellBreak;
  uint32_t user1;
  uint32_t user2;

  explicit EmptyPositionCalls(const ProcBlock& p)
      : dataCell(outputRoutine<SoDataCellProc>(p, SoDataCell)),
        cellBreak(outputRoutine<SoBreakProc>(p, SoBreak)),
        user1(p.userValue1),
        user2(p.userValue2) {}

  // The empty cell through SoDataCell, then SoBreak(4, 0); true when the
  // host answers 1.
  bool deliver(const CellRecord* empty) const {
    dataCell(empty, user1, user2);
    return cellBreak(FxBreakCell, 0, user1, user2) == 1;
  }
};

inline void callColumnsBegin(const ProcBlock& p) {
  outputRoutine<SoColumnsBeginProc>(p, SoColumnsBegin)(p.userValue1, p.userValue2);
}

inline void callColumnInfo(const ProcBlock& p, const ColumnInfoRecord* column) {
  outputRoutine<SoColumnInfoProc>(p, SoColumnInfo)(column, p.userValue1, p.userValue2);
}

inline void callColumnsEnd(const ProcBlock& p) {
  outputRoutine<SoColumnsEndProc>(p, SoColumnsEnd)(p.userValue1, p.userValue2);
}

inline void callSectionStart(const ProcBlock& p) {
  outputRoutine<SoSectionStartProc>(p, SoSectionStart)(1, 0, 0, p.userValue1, p.userValue2);
}

inline void callQueryRange(const ProcBlock& p, uint32_t* range) {
  outputRoutine<SoQueryRangeProc>(p, SoQueryRange)(1, range, p.userValue1, p.userValue2);
}

// Setting 84 announces the date base: 2415080, the Julian Day Number of
// 1 March 1900.
inline constexpr int32_t kSectionSettingId = 84;
inline constexpr int32_t kDateBaseJulianDay = 2415080;

inline void callSectionSetting(const ProcBlock& p) {
  outputRoutine<SoSectionSettingProc>(p, SoSectionSetting)(kSectionSettingId, kDateBaseJulianDay, 1,
                                                           0, p.userValue1, p.userValue2);
}

}  // namespace sc5
