// Fixed global-memory blocks on the C heap.  A fixed block never moves, so
// its handle is its address and locking only hands that address back.
#include "platform/global_memory.h"

#include <cstdlib>

namespace sc5 {

#ifdef SC5FILTER_TEST_HOOKS
namespace {
thread_local int failuresPending = 0;
}

void failNextAllocations(int count) noexcept { failuresPending = count; }
#endif

GlobalHandle globalAlloc(std::size_t size) noexcept {
#ifdef SC5FILTER_TEST_HOOKS
  if (failuresPending > 0) {
    --failuresPending;
    return nullptr;
  }
#endif
  return std::calloc(1, size);
}

void* globalLock(GlobalHandle handle) noexcept { return handle; }

void globalUnlock(GlobalHandle) noexcept {}

void globalFree(GlobalHandle handle) noexcept { std::free(handle); }

}  // namespace sc5
