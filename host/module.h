// Finding and loading the filter module at run time, as a viewing host
// does, and the routines it offers through its routine table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sc5filter.h"

namespace sc5host {

// The module's routines as a host holds them: from the routine table that
// FxGetRtns fills, or (in tests) the linked routines themselves.
struct Routines {
  FxStreamOpenRtn streamOpen = nullptr;
  FxStreamSectionRtn streamSection = nullptr;
  FxStreamReadRtn streamRead = nullptr;
  FxStreamTellRtn streamTell = nullptr;
  FxStreamSeekRtn streamSeek = nullptr;
  FxGetInfoRtn getInfo = nullptr;
  FxGetDataRtn getData = nullptr;
  FxSetDataRtn setData = nullptr;
  FxLocalUpRtn localUp = nullptr;
  FxLocalDownRtn localDown = nullptr;
  FxAllocProcRtn allocProc = nullptr;
  FxFreeProcRtn freeProc = nullptr;
  FxSetUserRtn setUser = nullptr;
  FxSetSoRtnRtn setSoRtn = nullptr;
};

// The interface version whose routine table has every slot.
inline constexpr uint16_t kInterfaceVersion = 22;

// The routines of a table filled by FxGetRtns for kInterfaceVersion.
Routines routinesFromTable(const FxRoutine* table);

struct Module {
  void* handle = nullptr;
  std::string path;
  // Why this one: where it was named or found, and the places looked at
  // before it with what was wrong there.
  std::string origin;
  Routines routines;
};

// A place the module is looked for, and how it came to be one.
struct ModuleCandidate {
  std::string path;
  std::string origin;  // "as given", "from SC5FILTER_MODULE", ...
};

// Where the module is looked for, in order: the explicit path, the
// SC5FILTER_MODULE environment variable (ignored in a process running with
// raised privileges), beside the executable (and in ../lib/sc5filter from
// it), the install directory, then Debian's multiarch directory
// (/usr/lib/<triplet>/sc5filter) where the build knows the triplet.  A path
// given or named in the variable is taken as a path, a relative one (a bare
// file name too) from the current directory: never looked up on the
// library search path.
std::vector<ModuleCandidate> moduleCandidates(const std::string& explicitPath);

// Loads the first candidate that exists and checks that it reads file type
// 1410 ("SuperCalc 5").  On failure returns false with `error` naming every
// place looked at.  The module stays loaded for the life of the process.
bool loadModule(const std::string& explicitPath, Module& module, std::string& error);

// The information items 1 to 13 as text lines, for --info.
std::vector<std::string> describeModule(const Module& module);

}  // namespace sc5host
