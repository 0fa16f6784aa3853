/* Loads the installed module as a host does and asks for its file type. */
#include <dlfcn.h>
#include <stdio.h>

#include "sc5filter.h"

int main(void) {
  void* module = dlopen(MODULE, RTLD_NOW);
  if (module == NULL) return 1;
  FxRoutine table[FxRtnSlotCount] = {0};
  FxGetRtnsRtn getRtns;
  *(void**)&getRtns = dlsym(module, "FxGetRtns");
  if (getRtns == NULL) return 1;
  getRtns(table, 22);
  uint16_t type = 0;
  FxGetInfoRtn getInfo = (FxGetInfoRtn)table[FxRtnGetInfo];
  if (getInfo(&type, FxInfoFileTypes) != 1 || type != SC5_FILE_TYPE) return 1;
  puts("loaded " MODULE);
  return 0;
}
