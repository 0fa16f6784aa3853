// The routine tables: the module's, through FxGetRtns of the library as a
// host loads it, and the reference reader's stream routines and blocks.
#include "reference/routines.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "reference/state.h"

namespace sc5ref {

// Fills two Routines tables with the same signatures, so that a caller can drive either reader
// through one type. One path casts the slots of a loaded library's table; the other lists the
// functions of the unnamed namespace below. The stream calls there first store the given local
// block in the state, where the reading finds its file. A position travels through resumeOffset:
// tell writes it, getData and setData carry it, seek goes there.
Routines routinesFromTable(const FxRoutine* table) {
  Routines r;
  r.streamOpen = reinterpret_cast<decltype(r.streamOpen)>(table[FxRtnStreamOpen]);
  r.streamSection = reinterpret_cast<decltype(r.streamSection)>(table[FxRtnStreamSection]);
  r.streamRead = reinterpret_cast<decltype(r.streamRead)>(table[FxRtnStreamRead]);
  r.streamTell = reinterpret_cast<decltype(r.streamTell)>(table[FxRtnStreamTell]);
  r.streamSeek = reinterpret_cast<decltype(r.streamSeek)>(table[FxRtnStreamSeek]);
  r.getData = reinterpret_cast<decltype(r.getData)>(table[FxRtnGetData]);
  r.setData = reinterpret_cast<decltype(r.setData)>(table[FxRtnSetData]);
  r.localUp = reinterpret_cast<decltype(r.localUp)>(table[FxRtnLocalUp]);
  r.localDown = reinterpret_cast<decltype(r.localDown)>(table[FxRtnLocalDown]);
  r.allocProc = reinterpret_cast<decltype(r.allocProc)>(table[FxRtnAllocProc]);
  r.freeProc = reinterpret_cast<decltype(r.freeProc)>(table[FxRtnFreeProc]);
  r.setUser = reinterpret_cast<decltype(r.setUser)>(table[FxRtnSetUser]);
  r.setSoRtn = reinterpret_cast<decltype(r.setSoRtn)>(table[FxRtnSetSoRtn]);
  return r;
}

// The lock covers lookup and load together, so threads asking for one path open it once. The
// returned reference stays valid because a std::map does not move its entries on later insertions.
const Routines& loadedModule(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, Routines> loaded;
  std::lock_guard lock(mutex);
  auto found = loaded.find(path);
  if (found != loaded.end()) return found->second;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // A null handle can mean the default search scope to dlsym, so the lookup is skipped after a
  // failed dlopen.
  void* getRtns = handle != nullptr ? dlsym(handle, "FxGetRtns") : nullptr;
  if (getRtns == nullptr) {
    std::fprintf(stderr, "cannot load the module %s: %s\n", path.c_str(), dlerror());
    std::abort();
  }
  FxRoutine table[FxRtnSlotCount] = {};
  reinterpret_cast<decltype(&FxGetRtns)>(getRtns)(table, FxRtnSlotCount);
  return loaded.emplace(path, routinesFromTable(table)).first->second;
}

namespace {

Proc& procOf(ProcBlock* block) { return *reinterpret_cast<Proc*>(block); }
Local* localOf(LocalBlock* block) { return reinterpret_cast<Local*>(block); }

ProcBlock* allocProc() { return reinterpret_cast<ProcBlock*>(new Proc{}); }
void freeProc(ProcBlock* block) { delete &procOf(block); }

// Registrations start over here, as each slot gets the no-op, so setSoRtn has to come after this
// call. The block must already come from allocProc, which leaves the slots null.
void localUp(HostFile* file, LocalBlock** local, ProcBlock* block) {
  *local = reinterpret_cast<LocalBlock*>(new Local{file});
  for (FxRoutine& slot : procOf(block).routines) slot = noOpRoutine();
}

HostFile* localDown(LocalBlock* block, HostFile** file) {
  HostFile* hostFile = localOf(block)->hostFile;
  delete localOf(block);
  *file = hostFile;
  return hostFile;
}

void setUser(uint32_t user1, uint32_t user2, ProcBlock* block) {
  procOf(block).userValue1 = user1;
  procOf(block).userValue2 = user2;
}

// Returns the routine now asked for, not the one replaced; an id without a slot stores nothing but
// gets the same answer.
FxRoutine setSoRtn(int16_t id, FxRoutine routine, ProcBlock* block) {
  if (routine == nullptr) routine = noOpRoutine();
  const int slot = slotForId(id);
  if (slot >= 0) procOf(block).routines[slot] = routine;
  return routine;
}

int16_t open(LocalBlock* local, uint32_t, uint32_t, OpenInfoRecord* info, ProcBlock* block) {
  procOf(block).state.stream = localOf(local);
  return streamOpen(procOf(block).state, info);
}

int16_t section(LocalBlock* local, ProcBlock* block) {
  procOf(block).state.stream = localOf(local);
  streamSection(procOf(block));
  return 0;
}

int16_t read(LocalBlock* local, ProcBlock* block) {
  procOf(block).state.stream = localOf(local);
  streamRead(procOf(block));
  // A pause and an end both return 0; the host tells them apart by the break calls streamRead
  // makes.
  return 0;
}

int16_t tell(LocalBlock* local, ProcBlock* block) {
  State& s = procOf(block).state;
  s.stream = localOf(local);
  // getData copies resumeOffset, not the live position, so a tell has to precede it for the record
  // to be current.
  s.resumeOffset = currentPosition(s);
  return 0;
}

int16_t seek(LocalBlock* local, ProcBlock* block) {
  State& s = procOf(block).state;
  s.stream = localOf(local);
  return reposition(s, s.resumeOffset, 0);
}

void put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v & 0xFF);
  at[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// The position record, field by field, little-endian.
void getData(void* area, ProcBlock* block) {
  const State& s = procOf(block).state;
  auto* out = static_cast<uint8_t*>(area);
  const auto offset = static_cast<uint32_t>(s.resumeOffset);
  put16(out, static_cast<uint16_t>(offset & 0xFFFF));
  put16(out + 2, static_cast<uint16_t>(offset >> 16));
  put16(out + 4, static_cast<uint16_t>(s.sheetIndex));
  put16(out + 6, static_cast<uint16_t>(s.gridRow));
  put16(out + 8, s.gridColumn);
  put16(out + 10, static_cast<uint16_t>(s.recordRow));
  put16(out + 12, static_cast<uint16_t>(s.pendingRow));
  put16(out + 14, s.pendingColumn);
  put16(out + 16, s.recordColumn);
  out[18] = s.unnamed[0];
  out[19] = s.unnamed[1];
}

// loadedSheet is not in the record: if the restored sheetIndex differs from it, the next section
// or read loads that sheet's layout.
void setData(const void* area, ProcBlock* block) {
  State& s = procOf(block).state;
  const auto* in = static_cast<const uint8_t*>(area);
  // The upper half is widened before the shift, which could overflow a signed int: halves 0xFE00
  // and 0x7FFF give 0x7FFFFE00.
  s.resumeOffset = static_cast<int32_t>(get16(in) | static_cast<uint32_t>(get16(in + 2)) << 16);
  s.sheetIndex = static_cast<int16_t>(get16(in + 4));
  s.gridRow = static_cast<int16_t>(get16(in + 6));
  s.gridColumn = get16(in + 8);
  s.recordRow = static_cast<int16_t>(get16(in + 10));
  s.pendingRow = static_cast<int16_t>(get16(in + 12));
  s.pendingColumn = get16(in + 14);
  s.recordColumn = get16(in + 16);
  s.unnamed[0] = in[18];
  s.unnamed[1] = in[19];
}

}  // namespace

const Routines& referenceReader() {
  // The order must follow the members of Routines; section, read, tell and seek share one
  // signature, so a swap among them would still compile.
  static const Routines routines{&open,     &section, &read,    &tell,      &seek,
                                 &getData,  &setData, &localUp, &localDown, &allocProc,
                                 &freeProc, &setUser, &setSoRtn};
  return routines;
}

}  // namespace sc5ref
