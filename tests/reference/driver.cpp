// The recording host: a host file that records its calls before it answers,
// output routines that record theirs (and answer as the script says), and
// the order of stream calls a host makes, with pauses and resumes.
#include "reference/driver.h"

#include <cstring>

#include "support/memory_file.h"

namespace sc5ref {

namespace {

// Handed over by registerRoutines and expected back in every output routine; recorder() compares
// them.
constexpr uint32_t kUser1 = 0x5C5F0001;
constexpr uint32_t kUser2 = 0xA3A0FFFE;

// At most this many FxStreamRead calls a run (a break after every cell of a
// large file); the event budget usually ends a run first.
constexpr int kMostReads = 200'000;

// The state of one run. runScript keeps it on its stack and points current at it, so it must
// outlive every call into the reader.
struct Recorder {
  explicit Recorder(const Script& s) : script(s) {}

  const Script& script;
  std::vector<Event> events;
  // Kind of the latest break that was not a cell break. readAll clears it before each streamRead,
  // so 0 afterwards means that no such break came during that read.
  int32_t endKind = 0;
  // Counts cell breaks alone and drives breakEvery, while breaks counts every kind and picks from
  // breakAnswers.
  uint32_t cellBreaks = 0;
  size_t breaks = 0;
  bool budgetSpent = false;
  const char* firstPiece = nullptr;

  void add(Event e) { events.push_back(std::move(e)); }
};

// The host file routines get no user values, so they find their recorder here. It is null outside
// a run, and the routines below dereference it unchecked.
thread_local Recorder* current = nullptr;

// Damaged user values become an event of their own, ahead of the caller's, and the run goes on;
// the damage then shows up when the event lists are compared.
Recorder& recorder(uint32_t user1, uint32_t user2) {
  if (user1 != kUser1 || user2 != kUser2) current->add({Event::UserValues, user1, user2});
  return *current;
}

std::string bytesOf(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// The host file: the in-memory file behind a recording front.
struct RecordedFile {
  HostFile host;  // first: the reader's HostFile* is this object
  sc5test::MemoryFile* file;
};

int32_t recordedRead(HostFile* host, void* buffer, uint32_t size, uint32_t* count) {
  sc5test::MemoryFile& f = *reinterpret_cast<RecordedFile*>(host)->file;
  // Taken before the read, so that the event tells where the reading began and not where it ended.
  const uint32_t at = f.position;
  const int32_t result = f.host.read(&f.host, buffer, size, count);
  current->add({Event::HostRead, size, result, *count, at});
  return result;
}

int32_t recordedSeek(HostFile* host, uint32_t origin, int32_t offset) {
  sc5test::MemoryFile& f = *reinterpret_cast<RecordedFile*>(host)->file;
  const int32_t result = f.host.seek(&f.host, origin, offset);
  current->add({Event::HostSeek, origin, offset, result});
  return result;
}

// The scripted answers repeat in a cycle over breaks of every kind: with {0xFF01, 0x0100} the
// third break gets 0xFF01 again. On a cell break, breakEvery or a spent budget overrides that
// answer with 1; with breakEvery 3 this happens at cell breaks 3, 6, 9 and so on.
int16_t onBreak(int32_t kind, int32_t zero, uint32_t u1, uint32_t u2) {
  Recorder& r = recorder(u1, u2);
  const std::vector<uint16_t>& answers = r.script.breakAnswers;
  int16_t answer = 0;
  if (!answers.empty()) answer = static_cast<int16_t>(answers[r.breaks % answers.size()]);
  ++r.breaks;
  if (kind == FxBreakCell) {
    ++r.cellBreaks;
    // Tested at cell breaks only, so a run can go past the budget before it stops. Once set, the
    // flag stays set and readAll returns after the current read.
    if (r.events.size() > r.script.eventBudget) r.budgetSpent = true;
    const int every = r.script.breakEvery;
    if (r.budgetSpent || (every != 0 && r.cellBreaks % static_cast<uint32_t>(every) == 0))
      answer = 1;
  } else {
    r.endKind = kind;
  }
  r.add({Event::Break, kind, zero, answer});
  return answer;
}

void onTextCell(const TextCellHeader* header, int32_t length, const char* piece, int32_t more,
                uint32_t u1, uint32_t u2) {
  Recorder& r = recorder(u1, u2);
  r.firstPiece = piece;
  // A negative length copies no bytes, but the event still holds the length as it came.
  const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
  r.add({Event::TextCell, length, more, 0, 0, bytesOf(header, 12) + bytesOf(piece, n)});
}

void onTextMore(int32_t length, const char* piece, int32_t more, uint32_t u1, uint32_t u2) {
  Recorder& r = recorder(u1, u2);
  const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
  // The two readers keep their text at different addresses, so the distance from the cell's first
  // piece is recorded instead of the pointer; -1 stands for no text cell so far in the run.
  const int64_t offset = r.firstPiece != nullptr ? piece - r.firstPiece : -1;
  r.add({Event::TextMore, length, more, offset, 0, bytesOf(piece, n)});
}

void onDataCell(const CellRecord* cell, uint32_t u1, uint32_t u2) {
  recorder(u1, u2).add({Event::DataCell, 0, 0, 0, 0, bytesOf(cell, sizeof *cell)});
}

void onColumnsBegin(uint32_t u1, uint32_t u2) { recorder(u1, u2).add({Event::ColumnsBegin}); }
void onColumnsEnd(uint32_t u1, uint32_t u2) { recorder(u1, u2).add({Event::ColumnsEnd}); }

// The heading ends at its NUL or at the field's size, whichever comes first, so bytes after the
// NUL never count as a difference.
void onColumnInfo(const ColumnInfoRecord* column, uint32_t u1, uint32_t u2) {
  recorder(u1, u2).add(
      {Event::ColumnInfo, column->width, 0, 0, 0,
       std::string(column->heading, strnlen(column->heading, sizeof column->heading))});
}

void onSectionStart(int32_t a, int32_t b, int32_t c, uint32_t u1, uint32_t u2) {
  recorder(u1, u2).add({Event::SectionStart, a, b, c});
}

void onSectionSetting(int32_t a, int32_t b, int32_t c, int32_t d, uint32_t u1, uint32_t u2) {
  recorder(u1, u2).add({Event::SectionSetting, a, b, c, d});
}

// The value found in range is recorded before it is overwritten. The answer packs first into the
// low half and last into the high half: 1 to 3 becomes 0x00030001.
void onQueryRange(int32_t one, uint32_t* range, uint32_t u1, uint32_t u2) {
  Recorder& r = recorder(u1, u2);
  r.add({Event::QueryRange, one, *range});
  *range = static_cast<uint32_t>(r.script.first) | static_cast<uint32_t>(r.script.last) << 16;
}

template <typename F>
FxRoutine routine(F f) {
  return reinterpret_cast<FxRoutine>(f);
}

void registerRoutines(const Routines& api, ProcBlock* proc, const Script& script) {
  api.setUser(kUser1, kUser2, proc);
  api.setSoRtn(SoBreak, routine(&onBreak), proc);
  api.setSoRtn(SoTextCell, routine(&onTextCell), proc);
  api.setSoRtn(SoTextMore, routine(&onTextMore), proc);
  api.setSoRtn(SoDataCell, routine(&onDataCell), proc);
  api.setSoRtn(SoColumnsBegin, routine(&onColumnsBegin), proc);
  api.setSoRtn(SoColumnInfo, routine(&onColumnInfo), proc);
  api.setSoRtn(SoColumnsEnd, routine(&onColumnsEnd), proc);
  api.setSoRtn(SoSectionStart, routine(&onSectionStart), proc);
  api.setSoRtn(SoSectionSetting, routine(&onSectionSetting), proc);
  // Left unregistered otherwise, so that runs also cover a host without this routine.
  if (script.answerRange) api.setSoRtn(SoQueryRange, routine(&onQueryRange), proc);
}

struct Binding {
  const Routines& api;
  HostFile* host;
  const Script& script;
  ProcBlock* proc = nullptr;
  LocalBlock* local = nullptr;

  // The proc block comes first because localUp and every registration take it. A fresh block knows
  // no routines, so they are registered on each bind.
  void bind() {
    proc = api.allocProc();
    api.localUp(host, &local, proc);
    registerRoutines(api, proc, script);
  }
  void unbind() {
    HostFile* back = nullptr;
    api.localDown(local, &back);
    api.freeProc(proc);
  }
};

void readAll(Binding& b, Recorder& r, const Script& script) {
  const Routines& api = b.api;
  if (script.rawPosition) {
    api.setData(script.position, b.proc);
    r.add({Event::Seek, api.streamSeek(b.local, b.proc)});
  }
  const bool emptyRange = script.answerRange && script.last < script.first;
  // A section call precedes the first read, the read after a sheet's end and, if the script asks,
  // the read after each pause.
  bool sectionDue = true;
  // With readsAfterLastSheet 0 the second such end stops the run; with 6000 it is the 6002nd.
  int lastSheetEnds = 0;
  for (int reads = 0; reads < kMostReads; ++reads) {
    if (sectionDue) {
      r.add({Event::Section, api.streamSection(b.local, b.proc)});
      sectionDue = false;
    }
    r.endKind = 0;
    r.add({Event::Read, api.streamRead(b.local, b.proc)});
    uint8_t position[20];
    api.getData(position, b.proc);
    r.add({Event::Position, 0, 0, 0, 0, bytesOf(position, 20)});
    if (r.budgetSpent) return;
    // One read more after the last sheet's end (or as many as the script
    // asks for): nothing moves but the reading past the end.  An empty
    // range ends every read at once and never moves the sheet on.
    if (r.endKind == FxBreakLastSheetEnd && ++lastSheetEnds > 1 + script.readsAfterLastSheet)
      return;
    if (r.endKind != 0 && emptyRange) return;
    if (r.endKind == FxBreakSheetEnd) sectionDue = true;
    if (script.pause == Script::Pause::None) continue;

    uint8_t saved[20];
    // The Position event above was taken without this call; the saved record is fetched after it,
    // as a pausing host would do.
    api.streamTell(b.local, b.proc);
    api.getData(saved, b.proc);
    r.add({Event::Saved, 0, 0, 0, 0, bytesOf(saved, 20)});
    if (script.pause == Script::Pause::FreshBlock) {
      b.unbind();
      b.bind();
      r.add({Event::Open, api.streamOpen(b.local, 0, 0, nullptr, b.proc)});
    }
    // This has to follow the reopening: the reference open sets sheet, row and column back to
    // their start, which would wipe out a position restored earlier. saved is a local copy, so it
    // survives the unbind.
    api.setData(saved, b.proc);
    r.add({Event::Seek, api.streamSeek(b.local, b.proc)});
    if (script.sectionAfterPause) sectionDue = true;
  }
}

}  // namespace

std::vector<Event> runScript(const Routines& api, const std::vector<uint8_t>& bytes,
                             const Script& script) {
  Recorder r(script);
  // Kept and put back at the end, so that a run started inside another leaves the outer recorder
  // in place.
  Recorder* outer = current;
  current = &r;

  sc5test::MemoryFile file(bytes);
  file.readSize = script.readSize;
  file.failReadCalls = script.failReads;
  file.failSeekCalls = script.failSeeks;
  file.failReadsFrom = script.failReadsFrom;
  file.failSeeksTo = script.failSeeksTo;
  file.failSeeksPastData = script.refuseSeeksPastEnd;
  RecordedFile recorded{{nullptr, &recordedRead, nullptr, &recordedSeek}, &file};

  Binding b{api, &recorded.host, script};
  b.bind();
  OpenInfoRecord info;
  // A known fill makes bytes the reader leaves alone equal in both runs, and shows which ones it
  // wrote: the reference open writes only bytes 4 to 19.
  std::memset(&info, 0xA5, sizeof info);
  const int16_t opened = api.streamOpen(b.local, 0x0BAD0BAD, 0x0BAD0BAD, &info, b.proc);
  r.add({Event::Open, opened, 0, 0, 0, bytesOf(&info, sizeof info)});
  // A failed open skips the reading but still unbinds, and its result and info record are already
  // in the events.
  if (opened == FxOk) readAll(b, r, script);
  b.unbind();

  current = outer;
  return std::move(r.events);
}

// Each reader gets its own recorder and its own in-memory file with the same failures set, so
// nothing carries over from the first run to the second.
Comparison compareReaders(const Routines& module, const std::vector<uint8_t>& file,
                          const Script& script) {
  Comparison c;
  c.module = runScript(module, file, script);
  c.reference = runScript(referenceReader(), file, script);
  c.difference = firstDifference(c.module, c.reference);
  return c;
}

}  // namespace sc5ref
