// The one routine that does nothing: the default of every output routine
// slot, three slots of the routine table, and five export names.
#pragma once

#include <cstdint>

#include "sc5filter.h"

extern "C" uint32_t sc5NoOpRoutine(void);

namespace sc5 {

inline FxRoutine noOpRoutine() { return reinterpret_cast<FxRoutine>(&sc5NoOpRoutine); }

}  // namespace sc5
