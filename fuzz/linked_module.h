// The module linked into a conversion's fuzz target, as the host library
// finds it when it is loaded: its routine table from the exported names.
#pragma once

#include "module.h"
#include "sc5filter.h"

namespace sc5fuzz {

inline const sc5host::Module& linkedModule() {
  static const sc5host::Module module = [] {
    sc5host::Module m;
    m.path = "(linked)";
    m.routines = {&FxStreamOpen, &FxStreamSection, &FxStreamRead, &FxStreamTell, &FxStreamSeek,
                  &FxGetInfo,    &FxGetData,       &FxSetData,    &FxLocalUp,    &FxLocalDown,
                  &FxAllocProc,  &FxFreeProc,      &FxSetUser,    &FxSetSoRtn};
    return m;
  }();
  return module;
}

}  // namespace sc5fuzz
