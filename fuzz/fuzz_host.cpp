// The fuzzing host's output routines, invariants and differential runs.
#include "fuzz_host.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sc5filter.h"
#include "state/blocks.h"
#include "support/memory_file.h"

namespace sc5fuzz {

namespace {

constexpr uint32_t kUser1 = 0x12345678;
constexpr uint32_t kUser2 = 0x9ABCDEF0;

// Work beyond this many output calls is legitimate for some tiny files (a
// cell in row 32767 is preceded by millions of empty cells) but too slow to
// fuzz; such a read stops early without a finding, once its bound is above it.
constexpr uint64_t kBudget = 1'000'000;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

void require(bool condition, const char* what) {
  if (!condition) broken(what);
}

struct Run {
  const Behaviour* behaviour;
  const ProcBlock* proc = nullptr;
  int64_t lastPosition = INT64_MIN;  // where the walk stood after the last read
  Outcome outcome;
  uint64_t bound = 0;
  int32_t endKind = 0;
  uint32_t breaks = 0;
  bool textPending = false;  // a SoTextMore is owed
  int columnsThisSection = 0;
  bool budgetSpent = false;

  void call(uint64_t id, const void* bytes = nullptr, size_t n = 0) {
    uint64_t h = outcome.digest ^ (id * 0x9E3779B97F4A7C15ull);
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    outcome.digest = h * 0x100000001B3ull;
    ++outcome.outputCalls;
    if (bound != 0 && outcome.outputCalls > bound)
      broken("more output calls than the file can cause");
  }
};

Run& runOf(uint32_t u1, uint32_t u2);

thread_local Run* current = nullptr;

Run& runOf(uint32_t u1, uint32_t u2) {
  require(u1 == kUser1 && u2 == kUser2, "user values arrive intact");
  return *current;
}

int16_t onBreak(int32_t kind, int32_t zero, uint32_t u1, uint32_t u2) {
  Run& r = runOf(u1, u2);
  require(zero == 0 && (kind == 2 || kind == 3 || kind == 4), "break kind 2, 3 or 4");
  require(!r.textPending, "no break inside a text");
  r.call(5, &kind, sizeof kind);
  if (kind != FxBreakCell) {
    r.endKind = kind;
    return 0;
  }
  if (r.outcome.outputCalls > kBudget && r.bound > kBudget) {
    r.budgetSpent = true;
    return 1;
  }
  const uint8_t every = r.behaviour->breakEvery;
  return static_cast<int16_t>(every != 0 && ++r.breaks % every == 0 ? 1 : 0);
}

void onTextCell(const TextCellHeader* header, int32_t length, const char* piece, int32_t more,
                uint32_t u1, uint32_t u2) {
  Run& r = runOf(u1, u2);
  require(!r.textPending, "a text cell starts after the last one ended");
  require(header->size == 12 && header->reserved == 0, "text header size 12");
  require(length >= 0 && length <= 128, "text pieces of at most 128 bytes");
  require(more == 0 || (more == 1 && length == 128), "more only after a full piece");
  r.textPending = more == 1;
  r.call(6, header, sizeof *header);
  r.call(6, piece, static_cast<size_t>(length));
}

void onTextMore(int32_t length, const char* piece, int32_t more, uint32_t u1, uint32_t u2) {
  Run& r = runOf(u1, u2);
  require(r.textPending, "SoTextMore follows a piece with more set");
  require(length >= 1 && length <= 128, "further pieces of 1 to 128 bytes");
  require(more == 0 || (more == 1 && length == 128), "more only after a full piece");
  r.textPending = more == 1;
  r.call(7, piece, static_cast<size_t>(length));
}

void onDataCell(const CellRecord* cell, uint32_t u1, uint32_t u2) {
  Run& r = runOf(u1, u2);
  require(!r.textPending, "no data cell inside a text");
  require(cell->size == 40, "cell record size 40");
  require(cell->cellType == 4 || cell->cellType == 9 || cell->cellType == 10, "known cell type");
  require(cell->reserved1 == 0 && cell->reserved2 == 0, "reserved fields 0");
  if (cell->cellType == 9)
    require(cell->displayKind == 0 && cell->alignment == 0, "an empty cell carries nothing");
  r.call(8, cell, sizeof *cell);
}

void onColumnsBegin(uint32_t u1, uint32_t u2) {
  Run& r = runOf(u1, u2);
  r.columnsThisSection = 0;
  r.call(12);
}

void onColumnInfo(const ColumnInfoRecord* column, uint32_t u1, uint32_t u2) {
  Run& r = runOf(u1, u2);
  require(++r.columnsThisSection <= 256, "at most 256 columns");
  require(column->width >= 1 && column->width <= 255, "width 1 to 255");
  require(std::memchr(column->heading, 0, 3) != nullptr, "heading of one or two letters");
  r.call(14, &column->width, sizeof column->width);
  r.call(14, column->heading, std::strlen(column->heading));
}

void onColumnsEnd(uint32_t u1, uint32_t u2) { runOf(u1, u2).call(16); }

void onSectionStart(int32_t a, int32_t b, int32_t c, uint32_t u1, uint32_t u2) {
  require(a == 1 && b == 0 && c == 0, "section start 1, 0, 0");
  runOf(u1, u2).call(18);
}

void onQueryRange(int32_t one, uint32_t* range, uint32_t u1, uint32_t u2) {
  Run& r = runOf(u1, u2);
  require(one == 1, "range query 1");
  require(*range == 0xFFFF0000u, "the range is preset to every column");
  *range = static_cast<uint32_t>(r.behaviour->first) | static_cast<uint32_t>(r.behaviour->last)
                                                           << 16;
}

void onSectionSetting(int32_t a, int32_t b, int32_t c, int32_t d, uint32_t u1, uint32_t u2) {
  require(a == 84 && b == 2415080 && c == 1 && d == 0, "section setting 84, 2415080, 1, 0");
  runOf(u1, u2).call(99);
}

// A read that ends on a break or at a sheet's end has moved the walk on: a
// walk that comes back to a position it has passed would never end.  The
// position is taken between stream calls, where the reading state is what
// the position record holds; during a call the module may keep it elsewhere.
void requireProgress(Run& r) {
  const FilterState& s = r.proc->state;
  const int64_t position =
      (int64_t{s.sheetIndex} << 40) + (int64_t{s.gridRow} << 20) + s.gridColumn;
  require(position > r.lastPosition, "the walk moves on after every cell");
  r.lastPosition = position;
}

template <typename F>
FxRoutine routine(F f) {
  return reinterpret_cast<FxRoutine>(f);
}

struct Session {
  sc5test::MemoryFile file;
  ProcBlock* proc = nullptr;
  LocalBlock* local = nullptr;

  Session(const std::vector<uint8_t>& data, const Behaviour& b) : file(data) {
    file.readSize = b.readSize;
    file.failReadAt = b.failReadAt;
    file.failSeekAt = b.failSeekAt;
    bind(b);
  }
  ~Session() { unbind(); }

  void bind(const Behaviour& b) {
    proc = FxAllocProc();
    require(proc != nullptr, "a proc block");
    FxLocalUp(&file.host, &local, proc);
    require(local != nullptr, "a local block");
    FxSetUser(kUser1, kUser2, proc);
    FxSetSoRtn(SoBreak, routine(&onBreak), proc);
    FxSetSoRtn(SoTextCell, routine(&onTextCell), proc);
    FxSetSoRtn(SoTextMore, routine(&onTextMore), proc);
    FxSetSoRtn(SoDataCell, routine(&onDataCell), proc);
    FxSetSoRtn(SoColumnsBegin, routine(&onColumnsBegin), proc);
    FxSetSoRtn(SoColumnInfo, routine(&onColumnInfo), proc);
    FxSetSoRtn(SoColumnsEnd, routine(&onColumnsEnd), proc);
    FxSetSoRtn(SoSectionStart, routine(&onSectionStart), proc);
    FxSetSoRtn(SoSectionSetting, routine(&onSectionSetting), proc);
    if (b.range != Behaviour::Range::Unregistered)
      FxSetSoRtn(SoQueryRange, routine(&onQueryRange), proc);
  }
  void unbind() {
    require(!file.otherSize && !file.otherOrigin, "reads of 512 bytes, seeks from the start");
    HostFile* back = nullptr;
    require(FxLocalDown(local, &back) == &file.host && back == &file.host,
            "the host file comes back");
    FxFreeProc(proc);
  }
};

// What a sheet may cause: every grid position of every row a walk can
// visit (65536 rows from the lowest restored row on, 258 positions), plus
// the stored cells and their text pieces, which the file's size bounds.
uint64_t boundFor(size_t fileSize, int sheets) {
  const uint64_t perSheet = 65536ull * 258 * 2 + 300;
  return static_cast<uint64_t>(sheets) * perSheet + fileSize * 8;
}

}  // namespace

size_t chooseBehaviour(const uint8_t* data, size_t size, Behaviour& b) {
  constexpr size_t kControl = 8;
  if (size < kControl) return size;
  switch (data[0] & 3) {
    case 0: b.range = Behaviour::Range::Unregistered; break;
    case 1:
      b.range = Behaviour::Range::Chosen;
      b.first = data[1];
      b.last = static_cast<uint16_t>(data[1] + data[2]);
      break;
    case 2:
      b.range = Behaviour::Range::Empty;
      b.first = static_cast<uint16_t>(data[1] + 1);
      b.last = data[1];
      break;
    default:
      b.range = Behaviour::Range::BeyondGrid;
      b.first = static_cast<uint16_t>(258 + data[1]);
      b.last = static_cast<uint16_t>(b.first + data[2]);
  }
  b.breakEvery = data[3] & 7;
  b.restore = static_cast<Behaviour::Restore>(data[4] % 3);
  b.readSize = data[5] == 0 ? 512u : data[5] * 2u;
  if ((data[6] & 3) == 1) b.failReadAt = data[7];
  if ((data[6] & 3) == 2) b.failSeekAt = data[7];
  return kControl;
}

Outcome readFile(const std::vector<uint8_t>& bytes, const Behaviour& behaviour) {
  Run run;
  run.behaviour = &behaviour;
  Run* outer = current;
  current = &run;
  {
    Session session(bytes, behaviour);
    run.proc = session.proc;
    OpenInfoRecord info{};
    const int16_t opened = FxStreamOpen(session.local, 0, 0, &info, session.proc);
    require(opened == 0 || opened == -2, "open gives 0 or -2");
    require(std::memcmp(info.formatName, "SuperCalc 5", 12) == 0, "the format name is filled");
    if (opened == 0) {
      const int sheets = session.proc->state.lastSheet + 1;
      run.bound = boundFor(bytes.size(), behaviour.rawPosition ? 256 : sheets);
      if (behaviour.rawPosition) {
        FxSetData(behaviour.position, session.proc);
        FxStreamSeek(session.local, session.proc);
      }
      const uint64_t streamBound = run.bound + 4;
      uint64_t streamCalls = 0;
      uint64_t restores = 0;
      bool sectionDue = true;
      while (!run.budgetSpent) {
        if (sectionDue) {
          FxStreamSection(session.local, session.proc);
          ++streamCalls;
          sectionDue = false;
        }
        run.endKind = 0;
        FxStreamRead(session.local, session.proc);
        require(++streamCalls <= streamBound, "a bounded number of stream calls");
        require(!run.textPending, "a read returns after a whole cell");
        // An empty range ends every read at once and never moves the sheet on.
        if (run.endKind == FxBreakLastSheetEnd || behaviour.range == Behaviour::Range::Empty) {
          run.outcome.finished = true;
          break;
        }
        if (run.endKind == FxBreakSheetEnd) sectionDue = true;
        if (!run.budgetSpent) requireProgress(run);
        // Restoring is what costs (a fresh block opens the file again): after
        // a few thousand pauses the read goes on without them.
        constexpr uint64_t kRestores = 2000;
        if (behaviour.restore == Behaviour::Restore::None || ++restores > kRestores) continue;
        // A pause: take the position and put it back.
        const FilterState& state = session.proc->state;
        run.outcome.rowAttributesAtPauses |= state.rowKind != 0 || state.rowDetail != 0;
        uint8_t saved[20];
        FxStreamTell(session.local, session.proc);
        FxGetData(saved, session.proc);
        if (behaviour.restore == Behaviour::Restore::FreshBlock) {
          session.unbind();
          session.bind(behaviour);
          run.proc = session.proc;
          FxStreamOpen(session.local, 0, 0, nullptr, session.proc);
        }
        FxSetData(saved, session.proc);
        FxStreamSeek(session.local, session.proc);
      }
    }
    run.outcome.seekFailed = session.file.failedSeeks > 0;
  }
  current = outer;
  return run.outcome;
}

void checkDifferentials(const std::vector<uint8_t>& file, const Behaviour& behaviour) {
  if (behaviour.failReadAt != 0 || behaviour.failSeekAt != 0 || behaviour.rawPosition) return;
  Behaviour plain = behaviour;
  plain.readSize = 512;
  plain.breakEvery = 0;
  plain.restore = Behaviour::Restore::None;
  const Outcome expected = readFile(file, plain);
  // Past the budget there is nothing to compare; after a seek the host file
  // refused, the bytes read depend on where it stood, which differs by design.
  if (!expected.finished || expected.seekFailed) return;

  Behaviour shortReads = plain;
  shortReads.readSize = behaviour.readSize == 512 ? 7 : behaviour.readSize;
  require(readFile(file, shortReads).digest == expected.digest, "short reads change nothing");

  Behaviour paused = plain;
  paused.breakEvery = 1;
  paused.restore = Behaviour::Restore::SameBlock;
  const Outcome same = readFile(file, paused);
  require(same.digest == expected.digest,
          "pausing and restoring into the same block changes nothing");

  paused.restore = Behaviour::Restore::FreshBlock;
  const Outcome fresh = readFile(file, paused);
  if (!fresh.rowAttributesAtPauses)
    require(fresh.digest == expected.digest, "restoring into a fresh block changes nothing");
}

}  // namespace sc5fuzz
