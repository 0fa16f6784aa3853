// Prints and checks the sizes of the blocks and the places of the position
// record's fields on the platform it is built for.
#include <cstddef>
#include <cstdio>

#include "state/blocks.h"

int main() {
  std::printf("pointer %zu bytes: FilterState %zu, ProcBlock %zu, LocalBlock %zu\n", sizeof(void*),
              sizeof(FilterState), sizeof(ProcBlock), sizeof(LocalBlock));
  const std::size_t offsets[] = {
      offsetof(FilterState, resumeOffset),  offsetof(FilterState, sheetIndex),
      offsetof(FilterState, gridRow),       offsetof(FilterState, gridColumn),
      offsetof(FilterState, recordRow),     offsetof(FilterState, pendingRow),
      offsetof(FilterState, pendingColumn), offsetof(FilterState, recordColumn)};
  const std::size_t expected[] = {0, 4, 6, 8, 10, 12, 14, 16};
  for (int i = 0; i < 8; ++i)
    if (offsets[i] != expected[i]) {
      std::printf("position field %d at %zu, expected %zu\n", i, offsets[i], expected[i]);
      return 1;
    }
  if (sizeof(void*) == 4 &&
      (sizeof(FilterState) != 2632 || sizeof(ProcBlock) != 3104 || sizeof(LocalBlock) != 2072)) {
    std::printf("32-bit layout differs\n");
    return 1;
  }
  return 0;
}
