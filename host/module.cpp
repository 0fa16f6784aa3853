// dlopen of the module, its routine table, and the check that it is the
// SuperCalc 5 filter.
#include "module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "joined.h"

#ifndef SC5FILTER_INSTALL_MODULE
#define SC5FILTER_INSTALL_MODULE "/usr/local/lib/sc5filter/libsc5filter.so"
#endif

namespace sc5host {

namespace {

constexpr const char* kModuleName = "libsc5filter.so";

// Yields an empty path when the link cannot be read, since the parent of an empty path is empty;
// moduleCandidates then leaves out the two places that hang on it.
std::filesystem::path executableDirectory() {
  std::error_code ignored;
  return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
}

// The table holds its routines under one generic function pointer type. Each must be cast back to
// its own type before it is called, as a call through the wrong type is undefined.
template <typename F>
F as(FxRoutine routine) {
  return reinterpret_cast<F>(routine);
}

}  // namespace

// The decltype of each member picks the cast, so a slot index paired with the wrong member would
// still compile. Nothing is checked here: a null slot becomes a null member.
Routines routinesFromTable(const FxRoutine* table) {
  Routines r;
  r.streamOpen = as<decltype(r.streamOpen)>(table[FxRtnStreamOpen]);
  r.streamSection = as<decltype(r.streamSection)>(table[FxRtnStreamSection]);
  r.streamRead = as<decltype(r.streamRead)>(table[FxRtnStreamRead]);
  r.streamTell = as<decltype(r.streamTell)>(table[FxRtnStreamTell]);
  r.streamSeek = as<decltype(r.streamSeek)>(table[FxRtnStreamSeek]);
  r.getInfo = as<decltype(r.getInfo)>(table[FxRtnGetInfo]);
  r.getData = as<decltype(r.getData)>(table[FxRtnGetData]);
  r.setData = as<decltype(r.setData)>(table[FxRtnSetData]);
  r.localUp = as<decltype(r.localUp)>(table[FxRtnLocalUp]);
  r.localDown = as<decltype(r.localDown)>(table[FxRtnLocalDown]);
  r.allocProc = as<decltype(r.allocProc)>(table[FxRtnAllocProc]);
  r.freeProc = as<decltype(r.freeProc)>(table[FxRtnFreeProc]);
  r.setUser = as<decltype(r.setUser)>(table[FxRtnSetUser]);
  r.setSoRtn = as<decltype(r.setSoRtn)>(table[FxRtnSetSoRtn]);
  return r;
}

namespace {

// A path as a path: absolute from the current directory, so that dlopen
// never searches the library path for a bare name.
std::string asPath(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
  // Normalizing works on the text alone and resolves no symbolic links. In /tmp,
  // "x/../libsc5filter.so" becomes "/tmp/libsc5filter.so".
  return failed ? path : absolute.lexically_normal().string();
}

}  // namespace

std::vector<ModuleCandidate> moduleCandidates(const std::string& explicitPath) {
  // An explicit path is the only candidate, so a failure there is reported instead of hidden by
  // another module found elsewhere.
  if (!explicitPath.empty()) return {{asPath(explicitPath), "as given"}};
  std::vector<ModuleCandidate> candidates;
  // A variable set to the empty string counts as unset. Unlike an explicit path, this one is only
  // tried first, and the places below still follow.
  if (const char* env = secure_getenv("SC5FILTER_MODULE"); env != nullptr && *env != '\0')
    candidates.push_back({asPath(env), "from SC5FILTER_MODULE"});
  const std::filesystem::path here = executableDirectory();
  if (!here.empty()) {
    candidates.push_back({(here / kModuleName).string(), "beside the executable"});
    // An executable in /opt/a/bin gives /opt/a/lib/sc5filter/libsc5filter.so.
    candidates.push_back(
        {(here / ".." / "lib" / "sc5filter" / kModuleName).lexically_normal().string(),
         "in the executable's ../lib/sc5filter"});
  }
  candidates.push_back({SC5FILTER_INSTALL_MODULE, "the install directory"});
#ifdef SC5FILTER_MULTIARCH_MODULE
  // Where Debian's package installs it, for a build installed elsewhere.
  if (std::strcmp(SC5FILTER_MULTIARCH_MODULE, SC5FILTER_INSTALL_MODULE) != 0)
    candidates.push_back({SC5FILTER_MULTIARCH_MODULE, "Debian's multiarch directory"});
#endif
  return candidates;
}

// Each candidate must pass every check in turn, and a refused one is noted and the next tried. The
// module is written only on success and the error only on failure.
bool loadModule(const std::string& explicitPath, Module& module, std::string& error) {
  std::string looked;
  std::string passedOver;  // the candidates before the one loaded, and why not them
  const auto refuse = [&](const ModuleCandidate& candidate, const std::string& why) {
    looked += "\n  " + candidate.path + " (" + why + ")";
    passedOver += "; not " + candidate.path + " " + candidate.origin + ": " + why;
  };
  for (const ModuleCandidate& candidate : moduleCandidates(explicitPath)) {
    if (access(candidate.path.c_str(), R_OK) != 0) {
      refuse(candidate, "not found");
      continue;
    }
    // RTLD_NOW makes an unresolved function fail here, where the next candidate can still be
    // tried, rather than at its first call. RTLD_LOCAL keeps the module's symbols from resolving
    // those of libraries loaded later.
    void* handle = dlopen(candidate.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      // The text of dlerror is copied into the notes at once, because a later dl call may
      // overwrite it.
      refuse(candidate, dlerror());
      continue;
    }
    auto getRtns = reinterpret_cast<FxGetRtnsRtn>(dlsym(handle, "FxGetRtns"));
    if (getRtns == nullptr) {
      refuse(candidate, "no FxGetRtns");
      dlclose(handle);
      continue;
    }
    FxRoutine table[FxRtnSlotCount] = {};
    getRtns(table, kInterfaceVersion);
    const Routines r = routinesFromTable(table);

    uint16_t count = 0;
    uint16_t types[8] = {};
    uint16_t positionSize = 0;
    // The order matters: the count is held to 1 to 8 before the types are requested, as the array
    // has room for eight. The position size must equal the one this host was built with, since
    // both sides share that record.
    const bool known = r.getInfo(&count, FxInfoFileTypeCount) == 1 && count >= 1 && count <= 8 &&
                       r.getInfo(types, FxInfoFileTypes) == 1 &&
                       r.getInfo(&positionSize, FxInfoPositionSize) == 1 &&
                       positionSize == SC5_POSITION_SIZE;
    bool reads1410 = false;
    for (uint16_t i = 0; known && i < count; ++i) reads1410 |= types[i] == SC5_FILE_TYPE;
    if (!reads1410) {
      refuse(candidate, "does not read SuperCalc 5 files");
      dlclose(handle);
      continue;
    }
    module.handle = handle;
    module.path = candidate.path;
    // Reads, for example, "beside the executable; not /a/m.so from SC5FILTER_MODULE: not found".
    module.origin = candidate.origin + passedOver;
    module.routines = r;
    return true;
  }
  error = "cannot load the filter module; looked in:" + looked;
  return false;
}

// Needs routines that are already filled in, as getInfo is called without a check. Its results are
// ignored, so every value starts at zero and an item left unwritten prints as 0 or as empty text.
std::vector<std::string> describeModule(const Module& module) {
  const Routines& r = module.routines;
  std::vector<std::string> lines{
      joined({"module: ", module.path,
              module.origin.empty() ? std::string() : " (" + module.origin + ")"})};
  // The width must match the item: getInfo gets only an address, and a 32-bit item written here
  // would overrun the variable.
  const auto u16 = [&](uint16_t item) {
    uint16_t value = 0;
    r.getInfo(&value, item);
    return std::to_string(value);
  };
  const auto u32 = [&](uint16_t item) {
    uint32_t value = 0;
    r.getInfo(&value, item);
    return std::to_string(value);
  };
  char date[12] = {};
  char time[9] = {};
  r.getInfo(date, FxInfoBuildDate);
  r.getInfo(time, FxInfoBuildTime);
  uint16_t count = 0;
  r.getInfo(&count, FxInfoFileTypeCount);
  uint16_t types[8] = {};
  if (count <= 8) r.getInfo(types, FxInfoFileTypes);
  std::string typeList;
  for (uint16_t i = 0; i < count && i < 8; ++i) {
    if (i > 0) typeList += ' ';
    typeList += std::to_string(types[i]);
  }
  char marker[16];
  uint32_t markerValue = 0;
  r.getInfo(&markerValue, FxInfoMarker);
  std::snprintf(marker, sizeof marker, "0x%08X", static_cast<unsigned>(markerValue));
  // The strings from u16 are temporaries that joined sees only as views; they last until the end
  // of the statement, by which time joined has copied them.
  lines.push_back(joined({"position record: ", u16(FxInfoPositionSize), " bytes (item 1)"}));
  lines.push_back(joined({"reading state: ", u16(FxInfoStateSize), " bytes (item 2)"}));
  lines.push_back(joined({"file types read: ", typeList, " (SuperCalc 5 is 1410; items 6, 7)"}));
  lines.push_back(joined({"built: ", date, " ", time, " (items 8, 9)"}));
  lines.push_back(joined({"marker: ", marker, " (item 12)"}));
  lines.push_back(
      joined({"reserved: items 3, 4, 5 = ", u16(FxInfoReserved3), ", ", u16(FxInfoReserved4), ", ",
              u16(FxInfoReserved5), "; items 10, 11 = ", u16(FxInfoReserved10), ", ",
              u16(FxInfoReserved11), "; item 13 = ", u32(FxInfoReserved13)}));
  return lines;
}

}  // namespace sc5host
