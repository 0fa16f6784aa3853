// The recording host's output routines: one log line a call, user values checked.
#include "support/recording_host.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace sc5test {

namespace {

// Output routines find their host through user value 1, an index into this
// table; user value 2 repeats it scrambled, to catch swapped or damaged values.
std::mutex registryMutex;
// Slots are set to null when a host dies and are never erased, since erasing one would shift the
// indexes that living hosts have registered.
std::vector<RecordingHost*> registry;

constexpr uint32_t kScramble = 0x5C5F17E5;

// Swapped values fail here too: host 0 registers 0 and 0x5C5F17E5, and the second, taken as an
// index, lies beyond the table. Without a host there is no log to write to, so the process aborts
// after reporting.
RecordingHost& hostOf(uint32_t user1, uint32_t user2) {
  std::lock_guard lock(registryMutex);
  RecordingHost* host = user1 < registry.size() ? registry[user1] : nullptr;
  if (host == nullptr || user2 != (user1 ^ kScramble)) {
    ADD_FAILURE() << "user values arrived damaged: " << user1 << ", " << user2;
    std::abort();
  }
  return *host;
}

// Output is cut at 511 characters. Text pieces are therefore appended as strings by the callers,
// which also keeps zero bytes and needs no terminator.
std::string format(const char* fmt, auto... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, fmt, args...);
  return buffer;
}

std::string hexBytes(const uint8_t* bytes, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += format("%02x", bytes[i]);
  return out;
}

int16_t onBreak(int32_t kind, int32_t zero, uint32_t u1, uint32_t u2) {
  RecordingHost& h = hostOf(u1, u2);
  // logBreaks silences only the cell breaks; the end of a sheet is logged in either case, and only
  // an end sets endKind.
  if (h.logBreaks || kind != FxBreakCell) h.log.push_back(format("Break %d %d", kind, zero));
  if (kind != FxBreakCell) {
    h.endKind = kind;
    return 0;
  }
  return h.breakAnswer();
}

void onTextCell(const TextCellHeader* header, int32_t length, const char* piece, int32_t more,
                uint32_t u1, uint32_t u2) {
  RecordingHost& h = hostOf(u1, u2);
  EXPECT_EQ(header->size, 12u);
  EXPECT_EQ(header->reserved, 0u);
  h.log.push_back(format("Text align=%u more=%d '", header->alignment, more) +
                  std::string(piece, static_cast<size_t>(length)) + "'");
}

void onTextMore(int32_t length, const char* piece, int32_t more, uint32_t u1, uint32_t u2) {
  RecordingHost& h = hostOf(u1, u2);
  h.log.push_back(format("More more=%d '", more) + std::string(piece, static_cast<size_t>(length)) +
                  "'");
}

void onDataCell(const CellRecord* cell, uint32_t u1, uint32_t u2) {
  RecordingHost& h = hostOf(u1, u2);
  EXPECT_EQ(cell->size, 40u);
  EXPECT_EQ(cell->reserved1, 0u);
  EXPECT_EQ(cell->reserved2, 0u);
  double value = 0;
  // Copied bytewise because the record holds the value as raw bytes, which need not be aligned for
  // a double.
  std::memcpy(&value, cell->value, sizeof value);
  switch (cell->cellType) {
    case FxCellEmpty:
      // The OR is 0 only if all four fields are 0, so one check covers them.
      EXPECT_EQ(cell->displayKind | cell->displayFlags | cell->displayParam | cell->alignment, 0u);
      h.log.push_back("Empty");
      break;
    case FxCellNumber:
      // 17 significant digits tell any two different doubles apart, so equal log lines mean equal
      // values.
      h.log.push_back(format("Number %.17g kind=%u flags=0x%x param=0x%x align=%u", value,
                             cell->displayKind, cell->displayFlags, cell->displayParam,
                             cell->alignment));
      break;
    default:
      // The value is logged as its eight bytes in memory order, with no assumption that they form
      // a number.
      h.log.push_back(format("Special %u align=%u display=%u/%u/%u value=", cell->cellType,
                             cell->alignment, cell->displayKind, cell->displayFlags,
                             cell->displayParam) +
                      hexBytes(cell->value, 8));
  }
}

void onColumnsBegin(uint32_t u1, uint32_t u2) { hostOf(u1, u2).log.push_back("ColumnsBegin"); }
void onColumnsEnd(uint32_t u1, uint32_t u2) { hostOf(u1, u2).log.push_back("ColumnsEnd"); }

void onColumnInfo(const ColumnInfoRecord* column, uint32_t u1, uint32_t u2) {
  hostOf(u1, u2).log.push_back(format("Column %s %u", column->heading, column->width));
}

void onSectionStart(int32_t a, int32_t b, int32_t c, uint32_t u1, uint32_t u2) {
  hostOf(u1, u2).log.push_back(format("SectionStart %d %d %d", a, b, c));
}

void onQueryRange(int32_t one, uint32_t* range, uint32_t u1, uint32_t u2) {
  RecordingHost& h = hostOf(u1, u2);
  // The first bound goes in the low half and the last in the high half: 0 and 0xFFFF give
  // 0xFFFF0000. Both are read at call time, so a test can change them between calls.
  EXPECT_EQ(one, 1);
  *range = static_cast<uint32_t>(h.first) | static_cast<uint32_t>(h.last) << 16;
}

void onSectionSetting(int32_t a, int32_t b, int32_t c, int32_t d, uint32_t u1, uint32_t u2) {
  hostOf(u1, u2).log.push_back(format("SectionSetting %d %d %d %d", a, b, c, d));
}

template <typename F>
FxRoutine routine(F f) {
  return reinterpret_cast<FxRoutine>(f);
}

}  // namespace

RecordingHost::RecordingHost(std::vector<uint8_t> bytes, const sc5host::Routines& module)
    : api(module), file(std::move(bytes)) {
  {
    // The index is taken and the slot added under one lock, so two hosts made at once cannot get
    // the same index.
    std::lock_guard lock(registryMutex);
    user1 = static_cast<uint32_t>(registry.size());
    registry.push_back(this);
  }
  user2 = user1 ^ kScramble;
  proc = api.allocProc();
  api.localUp(&file.host, &local, proc);
  // Comes last, since it needs the proc block and both user values.
  registerRoutines();
}

RecordingHost::~RecordingHost() {
  HostFile* back = nullptr;
  if (local != nullptr) api.localDown(local, &back);
  if (proc != nullptr) api.freeProc(proc);
  std::lock_guard lock(registryMutex);
  // Cleared after the module's blocks are released, so an output call made during release still
  // finds this host; a later one is reported by hostOf.
  registry[user1] = nullptr;
}

void RecordingHost::registerRoutines() {
  api.setUser(user1, user2, proc);
  api.setSoRtn(SoBreak, routine(&onBreak), proc);
  api.setSoRtn(SoTextCell, routine(&onTextCell), proc);
  api.setSoRtn(SoTextMore, routine(&onTextMore), proc);
  api.setSoRtn(SoDataCell, routine(&onDataCell), proc);
  api.setSoRtn(SoColumnsBegin, routine(&onColumnsBegin), proc);
  api.setSoRtn(SoColumnInfo, routine(&onColumnInfo), proc);
  api.setSoRtn(SoColumnsEnd, routine(&onColumnsEnd), proc);
  api.setSoRtn(SoSectionStart, routine(&onSectionStart), proc);
  // answerRange is read here and is false during construction. A test that sets it must call
  // registerRoutines or freshProcBlock afterwards for it to take effect.
  if (answerRange) api.setSoRtn(SoQueryRange, routine(&onQueryRange), proc);
  api.setSoRtn(SoSectionSetting, routine(&onSectionSetting), proc);
}

// The local block is taken down and brought up again with the new proc block, and the routines are
// registered anew on it. The log, the user values and the file's position and counters carry over.
void RecordingHost::freshProcBlock() {
  api.freeProc(proc);
  proc = api.allocProc();
  HostFile* back = nullptr;
  api.localDown(local, &back);
  api.localUp(&file.host, &local, proc);
  registerRoutines();
}

int16_t RecordingHost::open(OpenInfoRecord* info) {
  return api.streamOpen(local, 0, 0, info, proc);
}
void RecordingHost::section() { api.streamSection(local, proc); }
void RecordingHost::read() { api.streamRead(local, proc); }

void RecordingHost::readRemaining(int maxReads) {
  // The count runs over all sheets together; the inner loop advances it.
  for (int reads = 0; reads < maxReads;) {
    section();
    // Cleared for each sheet, as the end kind left by the sheet before would stop the inner loop
    // before its first read.
    endKind = 0;
    while (endKind == 0 && reads < maxReads) {
      read();
      ++reads;
    }
    if (endKind != FxBreakSheetEnd) return;
  }
  ADD_FAILURE() << "reading did not end within " << maxReads << " calls";
}

std::vector<std::string> RecordingHost::readAll(int maxReads) {
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
  EXPECT_EQ(open(), FxOk);
  readRemaining(maxReads);
  return log;
}

void expectLog(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
  const size_t n = std::min(actual.size(), expected.size());
  size_t at = 0;
  while (at < n && actual[at] == expected[at]) ++at;
  // If one log is a prefix of the other, at also reaches n, but the sizes differ; the report then
  // shows "(none)" for the missing lines.
  if (at == n && actual.size() == expected.size()) return;
  std::string report = "logs differ at line " + std::to_string(at) + " (actual " +
                       std::to_string(actual.size()) + " lines, expected " +
                       std::to_string(expected.size()) + ")\n";
  // Shows three lines on either side: a difference at 5 prints 2 to 8. Near the start the
  // subtraction would wrap, so it begins at 0.
  const size_t from = at >= 3 ? at - 3 : 0;
  for (size_t i = from; i < at + 4 && (i < actual.size() || i < expected.size()); ++i) {
    report += (i == at ? "> " : "  ") + std::to_string(i) +
              "  actual: " + (i < actual.size() ? actual[i] : "(none)") +
              "\n      expected: " + (i < expected.size() ? expected[i] : "(none)") + "\n";
  }
  ADD_FAILURE() << report;
}

}  // namespace sc5test
