// Creating and releasing the proc block and the local block, and the
// registry of the host's output routines and user values.
#include <cstdint>

#include "interface/no_op.h"
#include "platform/global_memory.h"
#include "state/blocks.h"
#include "state/routine_slots.h"

namespace {

// A zero-filled fixed block of T whose own handle is stored in it.
template <typename T>
T* allocateBlock() {
  sc5::GlobalHandle handle = sc5::globalAlloc(sizeof(T));
  if (handle == nullptr) return nullptr;
  T* block = static_cast<T*>(sc5::globalLock(handle));
  block->blockHandle = handle;
  return block;
}

void releaseBlock(sc5::GlobalHandle handle) {
  sc5::globalUnlock(handle);
  sc5::globalFree(handle);
}

}  // namespace

extern "C" ProcBlock* FxAllocProc(void) { return allocateBlock<ProcBlock>(); }

extern "C" void FxFreeProc(ProcBlock* proc) {
  if (proc->blockHandle != nullptr) releaseBlock(proc->blockHandle);
}

extern "C" void FxLocalUp(HostFile* file, LocalBlock** local, ProcBlock* proc) {
  LocalBlock* block = allocateBlock<LocalBlock>();
  if (block != nullptr) block->hostFile = file;
  *local = block;
  // The registry is cleared whether or not the local block could be made.
  for (FxRoutine& slot : proc->soRoutines) slot = sc5::noOpRoutine();
}

extern "C" HostFile* FxLocalDown(LocalBlock* local, HostFile** file) {
  HostFile* hostFile = local->hostFile;
  releaseBlock(local->blockHandle);
  *file = hostFile;
  return hostFile;
}

extern "C" void FxSetUser(uint32_t user1, uint32_t user2, ProcBlock* proc) {
  proc->userValue1 = user1;
  proc->userValue2 = user2;
}

extern "C" FxRoutine FxSetSoRtn(int16_t id, FxRoutine routine, ProcBlock* proc) {
  if (routine == nullptr) routine = sc5::noOpRoutine();
  const int slot = slotForId(id);
  if (slot >= 0) proc->soRoutines[slot] = routine;
  return routine;
}
