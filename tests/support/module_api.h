// The module's routines as a host holds them: from the routine table of a
// module loaded with dlopen, or from the statically linked test build.
#pragma once

#include <string>

#include "sc5filter.h"

namespace sc5test {

struct ModuleApi {
  decltype(&FxStreamOpen) streamOpen;
  decltype(&FxStreamSection) streamSection;
  decltype(&FxStreamRead) streamRead;
  decltype(&FxStreamTell) streamTell;
  decltype(&FxStreamSeek) streamSeek;
  decltype(&FxGetInfo) getInfo;
  decltype(&FxGetData) getData;
  decltype(&FxSetData) setData;
  decltype(&FxLocalUp) localUp;
  decltype(&FxLocalDown) localDown;
  decltype(&FxAllocProc) allocProc;
  decltype(&FxFreeProc) freeProc;
  decltype(&FxSetUser) setUser;
  decltype(&FxSetSoRtn) setSoRtn;
};

// The routines through a filled routine table.
ModuleApi apiFromTable(const FxRoutine* table);
// The statically linked build of the module.
const ModuleApi& linkedModule();

// dlopen of the built module; the handle stays open for the process.
struct LoadedModule {
  void* handle = nullptr;
  decltype(&FxGetRtns) getRtns = nullptr;
  ModuleApi api{};
  std::string error;
};
LoadedModule loadModule(const std::string& path);

}  // namespace sc5test
