// The floor: the least any converter of these files to CSV must do.  One
// pass over the bytes that parses the cell records directly (no window, no
// host calls, no display attributes) and formats every number with
// std::to_chars into a CSV buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sc5bench {

struct FloorResult {
  int64_t cells = 0;
  size_t bytes = 0;  // of CSV
};

// Converts `file` and hands each full buffer to `flush` (may be null).
FloorResult floorToCsv(const uint8_t* file, size_t size, void (*flush)(const char*, size_t, void*),
                       void* context);

}  // namespace sc5bench
