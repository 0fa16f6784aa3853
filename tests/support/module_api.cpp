// The module's routines from a routine table, from the static test build, or
// from dlopen of the built module.
#include "support/module_api.h"

#include <dlfcn.h>

namespace sc5test {

namespace {

// Gathers the module's entry points into a typed ModuleApi, either from linked functions or from a
// library opened at run time. For a library, loadModule looks up FxGetRtns, has it fill a table of
// untyped routines, and apiFromTable casts each slot back to its real type, which a call through
// it requires.
template <typename F>
F as(FxRoutine routine) {
  return reinterpret_cast<F>(routine);
}

}  // namespace

ModuleApi apiFromTable(const FxRoutine* t) {
  // The initializers are positional and must follow the member order of ModuleApi, whatever the
  // order of the table's slots. A null slot stays null.
  return ModuleApi{
      as<decltype(&FxStreamOpen)>(t[RtnStreamOpen]),
      as<decltype(&FxStreamSection)>(t[RtnStreamSection]),
      as<decltype(&FxStreamRead)>(t[RtnStreamRead]),
      as<decltype(&FxStreamTell)>(t[RtnStreamTell]),
      as<decltype(&FxStreamSeek)>(t[RtnStreamSeek]),
      as<decltype(&FxGetInfo)>(t[RtnGetInfo]),
      as<decltype(&FxGetData)>(t[RtnGetData]),
      as<decltype(&FxSetData)>(t[RtnSetData]),
      as<decltype(&FxLocalUp)>(t[RtnLocalUp]),
      as<decltype(&FxLocalDown)>(t[RtnLocalDown]),
      as<decltype(&FxAllocProc)>(t[RtnAllocProc]),
      as<decltype(&FxFreeProc)>(t[RtnFreeProc]),
      as<decltype(&FxSetUser)>(t[RtnSetUser]),
      as<decltype(&FxSetSoRtn)>(t[RtnSetSoRtn]),
  };
}

const ModuleApi& linkedModule() {
  static const ModuleApi api{&FxStreamOpen, &FxStreamSection, &FxStreamRead, &FxStreamTell,
                             &FxStreamSeek, &FxGetInfo,       &FxGetData,    &FxSetData,
                             &FxLocalUp,    &FxLocalDown,     &FxAllocProc,  &FxFreeProc,
                             &FxSetUser,    &FxSetSoRtn};
  return api;
}

LoadedModule loadModule(const std::string& path) {
  LoadedModule module;
  // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test; RTLD_LOCAL
  // keeps the module's names out of later symbol lookups.
  module.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module.handle == nullptr) {
    module.error = dlerror();
    return module;
  }
  module.getRtns = reinterpret_cast<decltype(&FxGetRtns)>(dlsym(module.handle, "FxGetRtns"));
  if (module.getRtns == nullptr) {
    module.error = "FxGetRtns not exported";
    return module;
  }
  // Zeroed first, so a slot that getRtns leaves alone reaches the api as null and not as a stray
  // pointer.
  FxRoutine table[RtnSlotCount] = {};
  module.getRtns(table, 22);
  module.api = apiFromTable(table);
  return module;
}

}  // namespace sc5test
