// The fourteen routines a host calls on a filter, as a host holds them
// after FxGetRtns: the module's, or the reference reader's, which takes the
// same arguments.  The differential runs drive either through this table.
#pragma once

#include <string>

#include "sc5filter.h"

namespace sc5ref {

struct Routines {
  decltype(&FxStreamOpen) streamOpen = nullptr;
  decltype(&FxStreamSection) streamSection = nullptr;
  decltype(&FxStreamRead) streamRead = nullptr;
  decltype(&FxStreamTell) streamTell = nullptr;
  decltype(&FxStreamSeek) streamSeek = nullptr;
  decltype(&FxGetData) getData = nullptr;
  decltype(&FxSetData) setData = nullptr;
  decltype(&FxLocalUp) localUp = nullptr;
  decltype(&FxLocalDown) localDown = nullptr;
  decltype(&FxAllocProc) allocProc = nullptr;
  decltype(&FxFreeProc) freeProc = nullptr;
  decltype(&FxSetUser) setUser = nullptr;
  decltype(&FxSetSoRtn) setSoRtn = nullptr;
};

// The routines of a table that FxGetRtns filled for interface version 22.
Routines routinesFromTable(const FxRoutine* table);

// The module built as a shared library, loaded with dlopen and asked for its
// table; stays loaded for the life of the process.  Aborts when it cannot.
const Routines& loadedModule(const std::string& path);

// The reference reader.
const Routines& referenceReader();

}  // namespace sc5ref
