// The routine table a host obtains with FxGetRtns, and the no-op routine
// exported under its five names as aliases of one address.
#include <cstdint>

#include "interface/no_op.h"
#include "sc5filter.h"

// Reads no argument and answers 0, so that a slot the host left empty
// answers 0 wherever a result is read, whatever list it is called with.
extern "C" uint32_t sc5NoOpRoutine(void) { return 0; }

extern "C" {
uint32_t FxDoSpecial(void) __attribute__((alias("sc5NoOpRoutine")));
uint32_t FxGetSectionData(void) __attribute__((alias("sc5NoOpRoutine")));
uint32_t FxSetSectionData(void) __attribute__((alias("sc5NoOpRoutine")));
uint32_t FxStreamClose(void) __attribute__((alias("sc5NoOpRoutine")));
uint32_t FxStreamReadRecord(void) __attribute__((alias("sc5NoOpRoutine")));
}

namespace {

template <typename F>
FxRoutine routine(F* f) {
  return reinterpret_cast<FxRoutine>(f);
}

// Interface versions from which the later slots are written.
constexpr uint16_t kVersionWithSlot18 = 19;
constexpr uint16_t kVersionWithSlots19To21 = 22;

}  // namespace

extern "C" void FxGetRtns(FxRoutine* table, uint16_t version) {
  const FxRoutine noOp = sc5::noOpRoutine();
  const FxRoutine slots0To17[] = {
      routine(&FxStreamOpen),
      routine(&FxStreamSection),
      routine(&FxStreamRead),
      routine(&FxStreamTell),
      routine(&FxStreamSeek),
      routine(&FxGetInfo),
      routine(&FxGetData),
      routine(&FxSetData),
      routine(&FxLocalUp),
      routine(&FxLocalDown),
      routine(&FxAllocProc),
      routine(&FxFreeProc),
      routine(&FxSetUser),
      routine(&FxSetSoRtn),
      noOp,
      nullptr,
      nullptr,
      noOp,
  };
  for (int slot = 0; slot < 18; ++slot) table[slot] = slots0To17[slot];
  if (version >= kVersionWithSlot18) table[FxRtnNoOp18] = noOp;
  if (version >= kVersionWithSlots19To21) {
    table[19] = nullptr;
    table[20] = nullptr;
    table[21] = nullptr;
  }
}
