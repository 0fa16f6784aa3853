// The host's output routines: they find their reader's state through the
// two user values, which carry its address, turn the module's calls into
// sheets and cells, and count rows and columns from the walk's order.
#include "reader.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "cell_block.h"

namespace sc5host {

namespace {

// The kind of a cell the module delivers through SoDataCell, by its type
// and value.
CellKind kindOf(const CellRecord& record, double value) {
  switch (record.cellType) {
    case FxCellNumber: return CellKind::Number;
    case FxCellSpecial:
      return std::isinf(value)   ? CellKind::Infinity
             : std::isnan(value) ? CellKind::NotANumber
                                 : CellKind::Error;
    default: return CellKind::Empty;
  }
}

}  // namespace

// Everything of one open file, and of the sheet being delivered.
struct Reader::State {
  const Module& module;
  const Routines& routines;
  std::unique_ptr<InputFile> input;
  ColumnRange range;
  ReadProgress* progress;
  ProcBlock* proc = nullptr;
  LocalBlock* local = nullptr;
  int sheetIndex = 0;
  int truncatedSheet = -1;
  bool finished = false;
  Reader::Place mark;

  // The sheet being delivered.
  CellSink* sink = nullptr;
  SheetStart sheet;
  int32_t endKind = 0;
  bool paused = false;                // the sink asked to pause after the last cell
  int32_t stopRow = Reader::kNoStop;  // pause on entering this row
  SinkNeeds needs;                    // the sink's, as the sheet started
  BlockSink* blocks = nullptr;        // the sink, when it takes its cells in blocks
  CellBlock* block = nullptr;         // the block being filled
  // Walk order: positions first .. rowEnd of every row, row by row.
  int32_t row = 0;
  int32_t column = 0;
  int32_t rowStart = 0;
  int32_t rowEnd = -1;
  std::string text;
  uint32_t textAlignment = 0;
  int64_t delivered = 0;  // positions, for how often progress is told
  int64_t stored = 0;     // stored cells not yet told
  int64_t toldCells = 0;  // stored cells told, since the file was opened
  uint64_t toldBytes = 0;

  State(const Module& m, std::unique_ptr<InputFile> in, ColumnRange columns, ReadProgress* counter)
      : module(m), routines(m.routines), input(std::move(in)), range(columns), progress(counter) {}

  [[gnu::noinline]] void tellProgressNow() { tellProgress(); }

  void tellProgress() {
    if (progress == nullptr) return;
    progress->cells.fetch_add(stored, std::memory_order_relaxed);
    toldCells += stored;
    stored = 0;
    const uint64_t bytes = std::min(input->position, input->size);
    if (bytes > toldBytes) {
      progress->bytes.fetch_add(static_cast<int64_t>(bytes - toldBytes), std::memory_order_relaxed);
      toldBytes = bytes;
    }
  }

  // A text arrives in pieces; the last one (more flag 0) completes the cell.
  void textPiece(const char* piece, int32_t length, int32_t more) {
    text.append(piece, static_cast<size_t>(length));
    if (more != 0) return;
    if (blocks != nullptr) return recordText(textAlignment, text);
    Cell cell;
    cell.kind = CellKind::Text;
    cell.alignment = textAlignment;
    cell.text = text;
    deliver(cell);
  }

  // A stored cell into the sink's block, without making a Cell of it:
  // onDataCell takes the common cases itself, this every other.
  [[gnu::noinline]] void record(const CellRecord& record) {
    const auto value = std::bit_cast<double>(record.value);
    const CellKind kind = kindOf(record, value);
    if (kind == CellKind::Empty) return advance();
    const Display display =
        kind == CellKind::Number
            ? Display{record.displayKind, record.displayFlags, record.displayParam}
            : Display{};
    const auto bits = std::bit_cast<uint64_t>(record.value);
    if (!block->add(row, column, kind, record.alignment, display, bits)) {
      nextBlock();
      block->add(row, column, kind, record.alignment, display, bits);
    }
    countStored();
  }

  [[gnu::noinline]] void recordText(uint32_t alignment, std::string_view bytes) {
    if (!block->addText(row, column, alignment, bytes)) {
      nextBlock();
      block->addText(row, column, alignment, bytes);
    }
    countStored();
  }

  // The block in hand is full: the sink hands it on and gives another.
  void nextBlock() {
    blocks->blockFull();
    block = &blocks->block();
  }

  void countStored() {
    ++stored;
    advance();
  }

  void deliver(Cell& cell) {
    cell.row = row;
    cell.column = column;
    if (sink != nullptr && (needs.emptyCells || cell.kind != CellKind::Empty)) sink->cell(cell);
    if (cell.kind != CellKind::Empty) {
      ++stored;
    }
    advance();
  }

  // The walk's next position.
  void advance() {
    constexpr int64_t kProgressStep = 1 << 16;
    if (++delivered % kProgressStep == 0) [[unlikely]]
      tellProgressNow();
    if (++column > rowEnd) {
      column = rowStart;
      ++row;
    }
  }
};

namespace {

using State = Reader::State;

// The state's address in the two 32-bit user values: low half first.
void userValuesOf(const State* state, uint32_t& low, uint32_t& high) {
  const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(state));
  low = static_cast<uint32_t>(address);
  high = static_cast<uint32_t>(address >> 32);
}

State& stateOf(uint32_t low, uint32_t high) {
  const uint64_t address = uint64_t{high} << 32 | low;
  return *reinterpret_cast<State*>(static_cast<uintptr_t>(address));
}

int16_t onBreak(int32_t kind, int32_t, uint32_t u1, uint32_t u2) {
  State& s = stateOf(u1, u2);
  if (kind != FxBreakCell) {
    s.endKind = kind;
    return 0;
  }
  s.paused = s.row >= s.stopRow || (s.needs.pauses && s.sink != nullptr && s.sink->pause());
  return s.paused ? 1 : 0;
}

// The same for a sink that never pauses: registered in its place, so that
// a cell costs one comparison here.
int16_t onBreakNever(int32_t kind, int32_t, uint32_t u1, uint32_t u2) {
  if (kind != FxBreakCell) stateOf(u1, u2).endKind = kind;
  return 0;
}

void onTextCell(const TextCellHeader* header, int32_t length, const char* piece, int32_t more,
                uint32_t u1, uint32_t u2) {
  State& s = stateOf(u1, u2);
  if (s.block != nullptr && more == 0) {
    if (length >= 0 && s.block->addTextRecent(s.row, s.column, header->alignment, piece,
                                              static_cast<uint32_t>(length)))
      return s.countStored();
    return s.recordText(header->alignment, std::string_view(piece, static_cast<size_t>(length)));
  }
  s.text.clear();
  s.textAlignment = header->alignment;
  s.textPiece(piece, length, more);
}

void onTextMore(int32_t length, const char* piece, int32_t more, uint32_t u1, uint32_t u2) {
  stateOf(u1, u2).textPiece(piece, length, more);
}

// A cell made and delivered to the sink; kept out of onDataCell, whose
// path into a block then needs no frame of its own.
[[gnu::noinline]] void deliverData(State& s, const CellRecord& record) {
  Cell cell;
  cell.alignment = record.alignment;
  std::memcpy(&cell.value, record.value, sizeof cell.value);
  cell.kind = kindOf(record, cell.value);
  if (cell.kind == CellKind::Number)
    cell.display = {record.displayKind, record.displayFlags, record.displayParam};
  s.deliver(cell);
}

void onDataCell(const CellRecord* record, uint32_t u1, uint32_t u2) {
  State& s = stateOf(u1, u2);
  if (s.block == nullptr) {
    // An empty position for a sink that takes none is only counted: a
    // declared-full sheet's millions of them cost a step each.
    if (record->cellType == FxCellEmpty && !s.needs.emptyCells) return s.advance();
    return deliverData(s, *record);
  }
  // The common cases without a call: an empty position, and a number of a
  // look recorded lately into a block with room.
  if (record->cellType == FxCellEmpty) return s.advance();
  if (record->cellType == FxCellNumber &&
      s.block->addRecent(s.row, s.column, CellKind::Number, record->alignment,
                         {record->displayKind, record->displayFlags, record->displayParam},
                         std::bit_cast<uint64_t>(record->value)))
    return s.countStored();
  s.record(*record);
}

void onSectionStart(int32_t, int32_t, int32_t, uint32_t u1, uint32_t u2) {
  stateOf(u1, u2).sheet.columns.clear();
}

void onSectionSetting(int32_t setting, int32_t value, int32_t, int32_t, uint32_t u1, uint32_t u2) {
  constexpr int32_t kDateBaseSetting = 84;
  if (setting == kDateBaseSetting) stateOf(u1, u2).sheet.dateBase = value;
}

void onColumnInfo(const ColumnInfoRecord* record, uint32_t u1, uint32_t u2) {
  stateOf(u1, u2).sheet.columns.push_back(
      {std::string(record->heading, strnlen(record->heading, sizeof record->heading)),
       record->width});
}

void onQueryRange(int32_t, uint32_t* range, uint32_t u1, uint32_t u2) {
  const State& s = stateOf(u1, u2);
  *range = static_cast<uint32_t>(s.range.first) | static_cast<uint32_t>(s.range.last) << 16;
}

template <typename F>
FxRoutine routine(F f) {
  return reinterpret_cast<FxRoutine>(f);
}

// The break routine a sheet needs: one that never pauses unless the sink
// asks for pauses or the reader stops at a row.
void registerBreak(const State& s) {
  const bool pauses = s.needs.pauses || s.stopRow != Reader::kNoStop;
  s.routines.setSoRtn(SoBreak, routine(pauses ? &onBreak : &onBreakNever), s.proc);
}

}  // namespace

Reader::Reader(const Module& module, std::unique_ptr<InputFile> input, ColumnRange range,
               ReadProgress* progress)
    : state_(std::make_unique<State>(module, std::move(input), range, progress)) {}

Reader::~Reader() {
  State& s = *state_;
  HostFile* file = nullptr;
  if (s.local != nullptr) s.routines.localDown(s.local, &file);
  if (s.proc != nullptr) s.routines.freeProc(s.proc);
}

bool Reader::open(Failure& error) {
  State& s = *state_;
  const Routines& r = s.routines;
  if (s.proc == nullptr) {
    s.proc = r.allocProc();
    if (s.proc != nullptr) r.localUp(&s.input->host, &s.local, s.proc);
    if (s.local == nullptr) {
      error = {FailureCode::OutOfMemory, 0, "out of memory"};
      return false;
    }
    // Output routines are registered after the local block resets the registry.
    uint32_t low = 0, high = 0;
    userValuesOf(&s, low, high);
    r.setUser(low, high, s.proc);
    r.setSoRtn(SoBreak, routine(&onBreak), s.proc);
    r.setSoRtn(SoTextCell, routine(&onTextCell), s.proc);
    r.setSoRtn(SoTextMore, routine(&onTextMore), s.proc);
    r.setSoRtn(SoDataCell, routine(&onDataCell), s.proc);
    r.setSoRtn(SoSectionStart, routine(&onSectionStart), s.proc);
    r.setSoRtn(SoSectionSetting, routine(&onSectionSetting), s.proc);
    r.setSoRtn(SoColumnInfo, routine(&onColumnInfo), s.proc);
    r.setSoRtn(SoQueryRange, routine(&onQueryRange), s.proc);
  }
  OpenInfoRecord info{};
  const int16_t result = r.streamOpen(s.local, 0, 0, &info, s.proc);
  if (s.input->failed) {
    error = s.input->failure;
    return false;
  }
  if (result != FxOk) {
    error = {FailureCode::NotSuperCalc5, 0, "not a SuperCalc 5 file"};
    return false;
  }
  if (std::strncmp(info.formatName, SC5_FORMAT_NAME, sizeof info.formatName) != 0) {
    error = {FailureCode::NotSuperCalc5, 0, "the module reports another format"};
    return false;
  }
  return true;
}

bool Reader::readSheet(CellSink& sink) {
  if (!startSheet(sink)) return false;
  while (continueSheet()) {
  }
  return true;
}

bool Reader::startSheet(CellSink& sink) {
  State& s = *state_;
  if (s.finished) return false;
  s.sink = nullptr;
  s.input->readPastEnd = false;
  s.routines.streamSection(s.local, s.proc);
  s.sheet.index = s.sheetIndex;
  // Each row delivers the positions first .. min(last, announced columns):
  // one more than the columns announced, the walk's extra position.
  const auto positions = static_cast<int32_t>(s.sheet.columns.size());
  s.rowStart = s.range.first;
  s.rowEnd = std::min<int32_t>(s.range.last, positions);
  s.row = 0;
  s.column = s.rowStart;
  s.endKind = 0;
  s.sink = &sink;
  s.needs = sink.needs();
  registerBreak(s);
  s.blocks = dynamic_cast<BlockSink*>(&sink);
  sink.sheetStart(s.sheet);
  if (s.blocks != nullptr) s.block = &s.blocks->block();
  return true;
}

namespace {

// The sheet being delivered has ended: the sink is told, and the reader
// stands before the next sheet.
void endSheet(State& s) {
  s.sink->sheetEnd();
  s.sink = nullptr;
  s.blocks = nullptr;
  s.block = nullptr;
  s.tellProgress();
  // A well-formed sheet ends at its end record; only a cut reads past the end.
  if (s.input->readPastEnd && s.truncatedSheet < 0) s.truncatedSheet = s.sheetIndex;
  if (s.endKind == FxBreakLastSheetEnd) s.finished = true;
  ++s.sheetIndex;
}

}  // namespace

bool Reader::continueSheet() {
  State& s = *state_;
  if (s.sink == nullptr) return false;
  s.paused = false;
  while (s.endKind == 0) {
    s.routines.streamRead(s.local, s.proc);
    if (s.paused && s.endKind == 0) return true;
  }
  endSheet(s);
  return false;
}

std::unique_ptr<Reader> Reader::sibling(Failure& error, size_t bufferSize) const {
  const State& s = *state_;
  auto input = sameInput(*s.input, error, bufferSize);
  if (input == nullptr) return nullptr;
  auto reader = std::make_unique<Reader>(s.module, std::move(input), s.range);
  if (!reader->open(error)) return nullptr;
  return reader;
}

ColumnRange Reader::columns() const { return state_->range; }

void Reader::finishSheet(const Place& ended, int64_t storedCells, bool readPastEnd) {
  State& s = *state_;
  if (s.sink == nullptr) return;
  if (readPastEnd) s.input->readPastEnd = true;
  s.routines.setData(ended.record, s.proc);
  s.routines.streamSeek(s.local, s.proc);
  s.stored += storedCells;
  s.endKind = ended.finished ? FxBreakLastSheetEnd : FxBreakSheetEnd;
  endSheet(s);
}

int Reader::nextSheet() const { return state_->sheetIndex; }

Reader::Place Reader::place() const {
  const State& s = *state_;
  Place place;
  s.routines.streamTell(s.local, s.proc);
  s.routines.getData(place.record, s.proc);
  place.sheet = s.sheetIndex;
  place.finished = s.finished;
  place.inSheet = s.sink != nullptr;
  place.row = s.row;
  place.column = s.column;
  return place;
}

bool Reader::resumeSheet(const Place& place, CellSink& sink) {
  State& s = *state_;
  if (!place.inSheet || place.sheet != s.sheet.index) return false;
  s.routines.setData(place.record, s.proc);
  s.routines.streamSeek(s.local, s.proc);
  s.sheetIndex = place.sheet;
  s.finished = place.finished;
  s.row = place.row;
  s.column = place.column;
  s.endKind = 0;
  s.sink = &sink;
  s.needs = sink.needs();
  registerBreak(s);
  s.blocks = dynamic_cast<BlockSink*>(&sink);
  if (s.blocks != nullptr) s.block = &s.blocks->block();
  return true;
}

void Reader::returnTo(const Place& place) {
  State& s = *state_;
  s.routines.setData(place.record, s.proc);
  s.routines.streamSeek(s.local, s.proc);
  s.sheetIndex = place.sheet;
  s.finished = place.finished;
}

void Reader::markSheet() { state_->mark = place(); }

void Reader::returnToMark() { returnTo(state_->mark); }

void Reader::stopAtRow(int32_t row) {
  State& s = *state_;
  s.stopRow = row;
  if (s.sink != nullptr) registerBreak(s);
}

void Reader::endBlock() {
  State& s = *state_;
  if (s.blocks != nullptr && s.block != nullptr) s.nextBlock();
}

int Reader::truncatedSheet() const { return state_->truncatedSheet; }

int64_t Reader::storedCells() const { return state_->toldCells + state_->stored; }

bool Reader::inputFailed() const { return state_->input->failed; }
const Failure& Reader::failure() const { return state_->input->failure; }
const InputFile& Reader::input() const { return *state_->input; }

}  // namespace sc5host
