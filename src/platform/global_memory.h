// A small global-memory layer: fixed, zero-filled blocks released by handle.
// The proc block and the local block are the module's only allocations; each
// keeps its own handle so that it can be released given nothing but itself.
#pragma once

#include <cstddef>

namespace sc5 {

// Opaque handle of one fixed block; null means no block.
using GlobalHandle = void*;

// A zero-filled block of `size` bytes, or null when memory is short.
GlobalHandle globalAlloc(std::size_t size) noexcept;
// The block's address; stable for the block's whole life.
void* globalLock(GlobalHandle handle) noexcept;
// Ends a lock; the address stays valid (the block is fixed).
void globalUnlock(GlobalHandle handle) noexcept;
// Releases the block.
void globalFree(GlobalHandle handle) noexcept;

#ifdef SC5FILTER_TEST_HOOKS
// Test builds only: the next `count` allocations on this thread fail.
void failNextAllocations(int count) noexcept;
#endif

}  // namespace sc5
