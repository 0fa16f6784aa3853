// The host's output routines: they find their Reader through the user
// values, turn the module's calls into sheets and cells, and count rows and
// columns from the walk's order.
#include "reader.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace sc5host {

// What one sheet's delivery needs between output calls.
struct Reader::Delivery {
  Reader* reader = nullptr;
  CellSink* sink = nullptr;
  SheetStart sheet;
  int32_t endKind = 0;
  // Walk order: positions first .. rowEnd of every row, row by row.
  int32_t row = 0;
  int32_t column = 0;
  int32_t rowStart = 0;
  int32_t rowEnd = -1;
  std::string text;
  uint32_t textAlignment = 0;

  int64_t delivered = 0;

  // A text arrives in pieces; the last one (more flag 0) completes the cell.
  void textPiece(const char* piece, int32_t length, int32_t more) {
    text.append(piece, static_cast<size_t>(length));
    if (more != 0) return;
    Cell cell;
    cell.kind = CellKind::Text;
    cell.alignment = textAlignment;
    cell.text = text;
    deliver(cell);
  }

  void deliver(Cell& cell) {
    cell.row = row;
    cell.column = column;
    if (sink != nullptr) sink->cell(cell);
    constexpr int64_t kProgressStep = 1 << 16;
    if (++delivered % kProgressStep == 0 && reader->progress != nullptr)
      reader->progress->fetch_add(kProgressStep, std::memory_order_relaxed);
    if (++column > rowEnd) {
      column = rowStart;
      ++row;
    }
  }
};

namespace {

// User value 1 names a slot of this table, user value 2 its generation, so
// that lookups take no lock and a stale or damaged value is caught.
constexpr uint32_t kSlots = 4096;
std::array<std::atomic<Reader*>, kSlots> readers{};
std::array<uint32_t, kSlots> generations{};
std::mutex slotMutex;

Reader::Delivery& deliveryOf(uint32_t slot, uint32_t generation) {
  Reader* reader = slot < kSlots ? readers[slot].load(std::memory_order_acquire) : nullptr;
  if (reader == nullptr || generations[slot] != generation) std::abort();
  return reader->delivery();
}

int16_t onBreak(int32_t kind, int32_t, uint32_t u1, uint32_t u2) {
  Reader::Delivery& d = deliveryOf(u1, u2);
  if (kind != FxBreakCell) d.endKind = kind;
  return 0;
}

void onTextCell(const TextCellHeader* header, int32_t length, const char* piece, int32_t more,
                uint32_t u1, uint32_t u2) {
  Reader::Delivery& d = deliveryOf(u1, u2);
  d.text.clear();
  d.textAlignment = header->alignment;
  d.textPiece(piece, length, more);
}

void onTextMore(int32_t length, const char* piece, int32_t more, uint32_t u1, uint32_t u2) {
  deliveryOf(u1, u2).textPiece(piece, length, more);
}

void onDataCell(const CellRecord* record, uint32_t u1, uint32_t u2) {
  Reader::Delivery& d = deliveryOf(u1, u2);
  Cell cell;
  cell.alignment = record->alignment;
  std::memcpy(&cell.value, record->value, sizeof cell.value);
  switch (record->cellType) {
    case FxCellNumber:
      cell.kind = CellKind::Number;
      cell.display = {record->displayKind, record->displayFlags, record->displayParam};
      break;
    case FxCellSpecial:
      cell.kind = std::isinf(cell.value)   ? CellKind::Infinity
                  : std::isnan(cell.value) ? CellKind::NotANumber
                                           : CellKind::Error;
      break;
    default: cell.kind = CellKind::Empty; break;
  }
  d.deliver(cell);
}

void onSectionStart(int32_t, int32_t, int32_t, uint32_t u1, uint32_t u2) {
  Reader::Delivery& d = deliveryOf(u1, u2);
  d.sheet.columns.clear();
}

void onSectionSetting(int32_t setting, int32_t value, int32_t, int32_t, uint32_t u1, uint32_t u2) {
  constexpr int32_t kDateBaseSetting = 84;
  if (setting == kDateBaseSetting) deliveryOf(u1, u2).sheet.dateBase = value;
}

void onColumnInfo(const ColumnInfoRecord* record, uint32_t u1, uint32_t u2) {
  Reader::Delivery& d = deliveryOf(u1, u2);
  d.sheet.columns.push_back(
      {std::string(record->heading, strnlen(record->heading, sizeof record->heading)),
       record->width});
}

void onQueryRange(int32_t, uint32_t* range, uint32_t u1, uint32_t u2) {
  const Reader::Delivery& d = deliveryOf(u1, u2);
  *range = static_cast<uint32_t>(d.reader->range.first) |
           static_cast<uint32_t>(d.reader->range.last) << 16;
}

template <typename F>
FxRoutine routine(F f) {
  return reinterpret_cast<FxRoutine>(f);
}

}  // namespace

Reader::Reader(const Module& module, std::unique_ptr<InputFile> input)
    : routines_(module.routines),
      input_(std::move(input)),
      delivery_(std::make_unique<Delivery>()) {
  delivery_->reader = this;
  if (!input_) throw std::invalid_argument("no input file");
  proc_ = routines_.allocProc();
  if (proc_ == nullptr) throw std::bad_alloc();
  routines_.localUp(&input_->host, &local_, proc_);
  const auto release = [this] {
    HostFile* file = nullptr;
    if (local_ != nullptr) routines_.localDown(local_, &file);
    routines_.freeProc(proc_);
  };
  if (local_ == nullptr) {
    release();
    throw std::bad_alloc();
  }
  {
    std::lock_guard lock(slotMutex);
    while (slot_ < kSlots && readers[slot_].load() != nullptr) ++slot_;
    if (slot_ == kSlots) {
      release();
      throw std::runtime_error("too many files open at once");
    }
    ++generations[slot_];
    readers[slot_].store(this, std::memory_order_release);
  }
  // Output routines are registered after the local block resets the registry.
  routines_.setUser(slot_, generations[slot_], proc_);
  routines_.setSoRtn(SoBreak, routine(&onBreak), proc_);
  routines_.setSoRtn(SoTextCell, routine(&onTextCell), proc_);
  routines_.setSoRtn(SoTextMore, routine(&onTextMore), proc_);
  routines_.setSoRtn(SoDataCell, routine(&onDataCell), proc_);
  routines_.setSoRtn(SoSectionStart, routine(&onSectionStart), proc_);
  routines_.setSoRtn(SoSectionSetting, routine(&onSectionSetting), proc_);
  routines_.setSoRtn(SoColumnInfo, routine(&onColumnInfo), proc_);
  routines_.setSoRtn(SoQueryRange, routine(&onQueryRange), proc_);
}

Reader::~Reader() {
  HostFile* file = nullptr;
  routines_.localDown(local_, &file);
  routines_.freeProc(proc_);
  std::lock_guard lock(slotMutex);
  readers[slot_].store(nullptr, std::memory_order_release);
}

bool Reader::open(std::string& error) {
  OpenInfoRecord info{};
  const int16_t result = routines_.streamOpen(local_, 0, 0, &info, proc_);
  if (input_->failed) {
    error = "read error: " + input_->failure;
    return false;
  }
  if (result != FxOk) {
    error = "not a SuperCalc 5 file";
    return false;
  }
  if (std::strncmp(info.formatName, SC5_FORMAT_NAME, sizeof info.formatName) != 0) {
    error = "the module reports another format";
    return false;
  }
  return true;
}

bool Reader::readSheet(CellSink& sink) {
  if (finished_) return false;
  Delivery& d = *delivery_;
  d.sink = nullptr;
  routines_.streamSection(local_, proc_);
  d.sheet.index = sheet_;
  // Each row delivers the positions first .. min(last, announced columns):
  // one more than the columns announced, the walk's extra position.
  const auto positions = static_cast<int32_t>(d.sheet.columns.size());
  d.rowStart = range.first;
  d.rowEnd = std::min<int32_t>(range.last, positions);
  d.row = 0;
  d.column = d.rowStart;
  d.endKind = 0;
  d.sink = &sink;
  sink.sheetStart(d.sheet);
  while (d.endKind == 0) routines_.streamRead(local_, proc_);
  sink.sheetEnd();
  d.sink = nullptr;
  if (d.endKind == FxBreakLastSheetEnd) finished_ = true;
  ++sheet_;
  return true;
}

void Reader::markSheet() {
  routines_.streamTell(local_, proc_);
  routines_.getData(mark_, proc_);
  markSheet_ = sheet_;
  markFinished_ = finished_;
}

void Reader::returnToMark() {
  routines_.setData(mark_, proc_);
  routines_.streamSeek(local_, proc_);
  sheet_ = markSheet_;
  finished_ = markFinished_;
}

}  // namespace sc5host
