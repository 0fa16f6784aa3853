// Resume points: the host copies the 20-byte position record out and back
// in, and brings the reading position and the record in line with each other.
#include <cstring>

#include "input/block_reader.h"
#include "state/blocks.h"

extern "C" void FxGetData(void* area, ProcBlock* proc) {
  std::memcpy(area, &proc->state, kPositionRecordSize);
}

// Taken as it stands; the grid walk and the layout loader cope with any
// values (a sheet index out of range loads the default layout).
extern "C" void FxSetData(const void* area, ProcBlock* proc) {
  std::memcpy(&proc->state, area, kPositionRecordSize);
}

extern "C" int16_t FxStreamTell(LocalBlock* local, ProcBlock* proc) {
  proc->state.stream = local;
  proc->state.resumeOffset = sc5::currentPosition(proc->state);
  return FxOk;
}

extern "C" int16_t FxStreamSeek(LocalBlock* local, ProcBlock* proc) {
  proc->state.stream = local;
  return sc5::repositionTo(proc->state, proc->state.resumeOffset);
}
