// The fourteen routines a host calls on a filter, as a host holds them
// after FxGetRtns: the module's, or the reference reader's, which takes the
// same arguments.  The differential runs drive either through this table.
#pragma once

#include <string>

#include "sc5filter.h"

namespace sc5ref {

struct Routines {
  FxStreamOpenRtn streamOpen = nullptr;
  FxStreamSectionRtn streamSection = nullptr;
  FxStreamReadRtn streamRead = nullptr;
  FxStreamTellRtn streamTell = nullptr;
  FxStreamSeekRtn streamSeek = nullptr;
  FxGetDataRtn getData = nullptr;
  FxSetDataRtn setData = nullptr;
  FxLocalUpRtn localUp = nullptr;
  FxLocalDownRtn localDown = nullptr;
  FxAllocProcRtn allocProc = nullptr;
  FxFreeProcRtn freeProc = nullptr;
  FxSetUserRtn setUser = nullptr;
  FxSetSoRtnRtn setSoRtn = nullptr;
};

// The routines of a table that FxGetRtns filled for interface version 22.
Routines routinesFromTable(const FxRoutine* table);

// The module built as a shared library, loaded with dlopen and asked for its
// table; stays loaded for the life of the process.  Aborts when it cannot.
const Routines& loadedModule(const std::string& path);

// The reference reader.
const Routines& referenceReader();

}  // namespace sc5ref
