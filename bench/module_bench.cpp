// How fast the module reads: the module alone on an in-memory host file
// with output routines that only count (over the ledgers, and over a
// declared-full sheet whose one cell stands after 8.4 M empty positions),
// the block reader and the record
// framing on their own, and the floor (parsing the cell records directly
// into CSV with std::to_chars), all over the same generated files.
// Allocations are counted by replacing malloc and friends for the process.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>

#include "floor.h"
#include "input/block_reader.h"
#include "ledger.h"
#include "sc5filter.h"
#include "state/blocks.h"
#include "support/memory_file.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);

namespace {
std::atomic<int64_t> allocations{0};
}

extern "C" void* malloc(size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }

namespace {

const sc5build::Bytes& ledger(int64_t cells) {
  static std::map<int64_t, sc5build::Bytes> files;
  auto found = files.find(cells);
  if (found == files.end()) found = files.emplace(cells, sc5bench::denseLedger(cells)).first;
  return found->second;
}

struct Counts {
  int64_t stored = 0;
  int64_t empty = 0;
  int32_t endKind = 0;
};
Counts counts;

int16_t onBreak(int32_t kind, int32_t, uint32_t, uint32_t) {
  if (kind != FxBreakCell) counts.endKind = kind;
  return 0;
}
void onText(const TextCellHeader*, int32_t, const char*, int32_t, uint32_t, uint32_t) {
  ++counts.stored;
}
void onData(const CellRecord* cell, uint32_t, uint32_t) {
  if (cell->cellType == FxCellEmpty)
    ++counts.empty;
  else
    ++counts.stored;
}

void readWhole(sc5test::MemoryFile& file, ProcBlock* proc, LocalBlock* local) {
  file.position = 0;
  FxStreamOpen(local, 0, 0, nullptr, proc);
  do {
    counts.endKind = 0;
    FxStreamSection(local, proc);
    while (counts.endKind == 0) FxStreamRead(local, proc);
  } while (counts.endKind == FxBreakSheetEnd);
}

// Reads `bytes` whole on every iteration and reports stored cells and grid
// positions a second and the allocations made while reading.
void readEveryIteration(benchmark::State& state, const sc5build::Bytes& bytes) {
  sc5test::MemoryFile file(bytes);
  ProcBlock* proc = FxAllocProc();
  LocalBlock* local = nullptr;
  FxLocalUp(&file.host, &local, proc);
  FxSetSoRtn(SoBreak, reinterpret_cast<FxRoutine>(&onBreak), proc);
  FxSetSoRtn(SoTextCell, reinterpret_cast<FxRoutine>(&onText), proc);
  FxSetSoRtn(SoDataCell, reinterpret_cast<FxRoutine>(&onData), proc);
  int64_t stored = 0, positions = 0;
  const int64_t before = allocations.load();
  for (auto _ : state) {
    counts = {};
    readWhole(file, proc, local);
    stored += counts.stored;
    positions += counts.stored + counts.empty;
  }
  const int64_t allocated = allocations.load() - before;
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(stored), benchmark::Counter::kIsRate);
  state.counters["positions/s"] =
      benchmark::Counter(static_cast<double>(positions), benchmark::Counter::kIsRate);
  state.counters["allocations"] = static_cast<double>(allocated);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  HostFile* back = nullptr;
  FxLocalDown(local, &back);
  FxFreeProc(proc);
}

void moduleAlone(benchmark::State& state) { readEveryIteration(state, ledger(state.range(0))); }

// The walk over a declared-full sheet: 32 768 rows of 257 positions (the
// host asks for every column), all empty but the last cell of the last row.
void declaredFull(benchmark::State& state) {
  static const sc5build::Bytes bytes = sc5bench::declaredFull(1);
  readEveryIteration(state, bytes);
}

// A file of 255 declared-full, empty sheets (one empty label at IV32768
// each): 2.1 G empty positions in 4.9 KB, which every conversion of it is
// held against (bench/empty_sheets.py).
void emptySheets(benchmark::State& state) {
  static const sc5build::Bytes bytes = sc5bench::declaredFullEmpty(255);
  readEveryIteration(state, bytes);
}

// The floor of a declared-full sheet: the same output calls as the module
// makes for it, an empty cell and a break for each of the 8.4 M positions,
// from a plain loop through the same routine addresses.
void declaredFullCalls(benchmark::State& state) {
  CellRecord empty{};
  empty.size = sizeof empty;
  empty.cellType = FxCellEmpty;
  SoDataCellProc data = &onData;
  SoBreakProc cellBreak = &onBreak;
  benchmark::DoNotOptimize(data);
  benchmark::DoNotOptimize(cellBreak);
  constexpr int64_t kPositions = 32768 * 257 - 1;
  int64_t positions = 0;
  for (auto _ : state) {
    counts = {};
    for (int64_t i = 0; i < kPositions; ++i) {
      data(&empty, 1, 2);
      if (cellBreak(FxBreakCell, 0, 1, 2) == 1) break;
    }
    positions += counts.empty;
  }
  state.counters["positions/s"] =
      benchmark::Counter(static_cast<double>(positions), benchmark::Counter::kIsRate);
}

// A proc block reading `bytes` from the start, for the stages on their own.
struct StageReader {
  sc5test::MemoryFile file;
  ProcBlock* proc = FxAllocProc();
  LocalBlock* local = nullptr;
  FilterState& s = proc->state;

  explicit StageReader(const sc5build::Bytes& bytes) : file(bytes) {
    FxLocalUp(&file.host, &local, proc);
  }
  ~StageReader() {
    HostFile* back = nullptr;
    FxLocalDown(local, &back);
    FxFreeProc(proc);
  }
  void rewind() {
    s.stream = local;
    s.windowLeft = s.windowFill = 0;
    s.windowOffset = 0;
  }
};

// The block reader alone: every byte of the file through readByte.
void blockReader(benchmark::State& state) {
  const sc5build::Bytes& bytes = ledger(state.range(0));
  StageReader reader(bytes);
  for (auto _ : state) {
    reader.rewind();
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); ++i) sum += static_cast<uint32_t>(sc5::readByte(reader.s));
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Record framing: every record header read and its body passed over.
void framing(benchmark::State& state) {
  const sc5build::Bytes& bytes = ledger(state.range(0));
  StageReader reader(bytes);
  FilterState& s = reader.s;
  int64_t records = 0;
  for (auto _ : state) {
    reader.rewind();
    sc5::repositionTo(s, 12);
    for (;;) {
      sc5::readRecordHeader(s);
      if (s.recordType == sc5::kEndOfFile) break;
      ++records;
      sc5::passOver(s, s.recordLength);
    }
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void floorCsv(benchmark::State& state) {
  const sc5build::Bytes& bytes = ledger(state.range(0));
  int64_t cells = 0;
  for (auto _ : state) {
    const auto result = sc5bench::floorToCsv(bytes.data(), bytes.size(), nullptr, nullptr);
    cells += result.cells;
    benchmark::DoNotOptimize(result);
  }
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

constexpr int64_t kSizes[] = {100'000, 1'000'000, 8'000'000};

// The sizes above, or those SC5_BENCH_CELLS lists ("1000000,7500000").
void sizes(benchmark::internal::Benchmark* b) {
  if (const char* listed = std::getenv("SC5_BENCH_CELLS"); listed != nullptr && *listed != 0) {
    for (const char* at = listed; *at != 0;) {
      char* end = nullptr;
      const long long cells = std::strtoll(at, &end, 10);
      if (end == at) break;
      if (cells > 0) b->Arg(cells);
      at = *end == ',' ? end + 1 : end;
    }
  } else {
    for (const int64_t cells : kSizes) b->Arg(cells);
  }
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(moduleAlone)->Apply(sizes);
BENCHMARK(declaredFull)->Unit(benchmark::kMillisecond);
BENCHMARK(emptySheets)->Unit(benchmark::kMillisecond);
BENCHMARK(declaredFullCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(blockReader)->Apply(sizes);
BENCHMARK(framing)->Apply(sizes);
BENCHMARK(floorCsv)->Apply(sizes);
BENCHMARK_MAIN();
