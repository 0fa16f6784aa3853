/* The built module as a host on its platform meets it (run in the -m32
 * build for the 32-bit layout): loaded with dlopen, its routine table read,
 * and the reading state's size from information item 2 compared with the
 * platform's layout: 2632 bytes with 4-byte addresses, 2648 with 8-byte.
 * The proc and local block sizes are checked where the module is compiled. */
#include <dlfcn.h>
#include <stdio.h>

#include "sc5filter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: layout_check MODULE\n");
    return 2;
  }
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  void (*getRtns)(FxRoutine*, uint16_t);
  *(void**)&getRtns = dlsym(module, "FxGetRtns");
  if (getRtns == NULL) return 1;
  FxRoutine table[FxRtnSlotCount] = {0};
  getRtns(table, 22);
  uint32_t (*getInfo)(void*, uint16_t);
  *(void**)&getInfo = (void*)table[FxRtnGetInfo];

  uint16_t stateSize = 0;
  uint16_t positionSize = 0;
  if (getInfo(&stateSize, FxInfoStateSize) != 1 || getInfo(&positionSize, FxInfoPositionSize) != 1)
    return 1;
  const uint16_t expected = sizeof(void*) == 4 ? 2632 : 2648;
  printf("%zu-byte addresses: reading state %u bytes (expected %u), position record %u\n",
         sizeof(void*), stateSize, expected, positionSize);
  return stateSize == expected && positionSize == 20 ? 0 : 1;
}
