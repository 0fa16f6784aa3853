// Where each output routine id lives in the proc block's routine table.
// Ids 1 to 114 map to slots by ranges, in slot order, each range in step.
#pragma once

#include <cstdint>

#include "state/blocks.h"

struct SlotRange {
  uint8_t firstSlot;
  uint8_t lastSlot;
  int16_t firstId;
};

// clang-format off
inline constexpr SlotRange kSlotRanges[] = {
    // slots      ids
    {0, 29, 1},     //   1 to  30
    {30, 30, 113},  // 113
    {31, 34, 109},  // 109 to 112
    {35, 39, 31},   //  31 to  35
    {40, 40, 104},  // 104
    {41, 80, 36},   //  36 to  75
    {81, 81, 114},  // 114
    {82, 109, 76},  //  76 to 103
    {110, 113, 105} // 105 to 108
};
// clang-format on

// The slot of routine id `id`, or -1 for an id outside 1 to 114.
constexpr int slotForId(int16_t id) {
  for (const SlotRange& range : kSlotRanges) {
    const int count = range.lastSlot - range.firstSlot + 1;
    if (id >= range.firstId && id < range.firstId + count)
      return range.firstSlot + (id - range.firstId);
  }
  return -1;
}

static_assert(slotForId(113) == 30 && slotForId(31) == 35 && slotForId(104) == 40);
static_assert(slotForId(114) == 81 && slotForId(99) == 105 && slotForId(108) == 113);
static_assert(slotForId(0) == -1 && slotForId(115) == -1 && slotForId(-1) == -1);
