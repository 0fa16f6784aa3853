// The stream routines that read the file: open, section start and read.
// Each keeps the local block it is given as the current stream, through
// which every read of the call reaches the host file.
#include "state/blocks.h"
#include "supercalc/grid_walk.h"
#include "supercalc/open.h"
#include "supercalc/section.h"

extern "C" int16_t FxStreamOpen(LocalBlock* local, uint32_t, uint32_t, OpenInfoRecord* info,
                                ProcBlock* proc) {
  proc->state.stream = local;
  return sc5::openFile(proc->state, info);
}

extern "C" int16_t FxStreamSection(LocalBlock* local, ProcBlock* proc) {
  proc->state.stream = local;
  sc5::announceSection(*proc);
  return FxOk;
}

extern "C" int16_t FxStreamRead(LocalBlock* local, ProcBlock* proc) {
  proc->state.stream = local;
  sc5::readCells(*proc);
  return FxOk;
}
