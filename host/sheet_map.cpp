// The sheet map: one forward pass over the record headers of a sheet's cell
// stream, counting rows and columns as the module's walk counts them.  For
// a row to be a start, the walk must stand there exactly as a fresh session
// given the made record would: the row's RowRecord read with no format
// bytes (the row's attributes are not in the record, and a fresh session
// has none), its first cell record located, nothing passed over since.
#include "sheet_map.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace sc5host {

namespace {

constexpr uint8_t kRowRecord = 17;
constexpr uint8_t kSheetEndRecord = 37;
constexpr uint8_t kCellAtColumnRecord = 48;
constexpr uint8_t kNextCellRecord = 50;

// Offsets of the position record's fields.
constexpr size_t kResumeOffset = 0;
constexpr size_t kGridRow = 6;
constexpr size_t kGridColumn = 8;
constexpr size_t kRecordRow = 10;
constexpr size_t kPendingRow = 12;
constexpr size_t kPendingColumn = 14;
constexpr size_t kRecordColumn = 16;

// The body bytes the module's cell reader reads of a cell whatever the
// record's length says, by the cell's flags byte (its first body byte after
// any column byte): the four leading bytes and a label's prefix, the four
// of a text of the second form, or those and a value's ten.  A shorter body
// would have the reader go on into the records after it.
constexpr std::array<uint8_t, 256> kBodyRead = [] {
  std::array<uint8_t, 256> read{};
  for (size_t flags = 0; flags < read.size(); ++flags)
    read[flags] = (flags & 0xD0) == 0 ? 5 : (flags & 0x10) != 0 ? 4 : 14;
  return read;
}();

template <typename T>
void put(uint8_t* record, size_t at, T value) {
  std::memcpy(record + at, &value, sizeof value);
}

// The input's bytes in place: an input in memory as it is, a file through
// a read-only mapping of a MiB that moves forward with the walk, so
// that the pages read are let go again as it goes.
class Scan {
 public:
  explicit Scan(const InputFile& input) : input_(input) {
    if (input.inMemory) {
      window_ = input.bytes.data();
      limit_ = input.size;
    }
  }
  ~Scan() { unmap(); }
  Scan(const Scan&) = delete;
  Scan& operator=(const Scan&) = delete;

  // Makes the bytes [offset, offset + count) readable through at(), as far
  // as the input reaches; false where the input cannot be mapped.
  bool reach(uint64_t offset, uint64_t count) {
    const uint64_t end = std::min(offset + count, input_.size);
    if (offset >= start_ && end <= limit_) return true;
    unmap();
    const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    const uint64_t from = (input_.origin + offset) / page * page;
    const uint64_t to = std::min(input_.origin + offset + kWindow, input_.origin + input_.size);
    void* mapped = mmap(nullptr, to - from, PROT_READ, MAP_PRIVATE | MAP_POPULATE, input_.fd,
                        static_cast<off_t>(from));
    if (mapped == MAP_FAILED) return false;
    madvise(mapped, to - from, MADV_SEQUENTIAL);
    mapping_ = mapped;
    length_ = to - from;
    start_ = offset;
    limit_ = to - input_.origin;
    window_ = static_cast<const uint8_t*>(mapped) + (input_.origin + offset - from);
    return true;
  }
  // The end of what at() reaches now.
  uint64_t limit() const { return limit_; }
  uint8_t at(uint64_t offset) const { return window_[offset - start_]; }
  const uint8_t* pointer(uint64_t offset) const { return window_ + (offset - start_); }

 private:
  static constexpr uint64_t kWindow = uint64_t{1} << 20;

  void unmap() {
    if (mapping_ != nullptr) munmap(mapping_, length_);
    mapping_ = nullptr;
  }

  const InputFile& input_;
  const uint8_t* window_ = nullptr;
  uint64_t start_ = 0;  // the input offset at window_
  uint64_t limit_ = 0;
  void* mapping_ = nullptr;
  uint64_t length_ = 0;
};

// A RowRecord read and waiting for its row's first cell record.
struct Waiting {
  bool any = false;
  bool plain = false;  // no format bytes: a fresh session's row attributes
  int32_t row = 0;
  uint32_t offset = 0;
  int32_t readAt = 0;  // the grid column the walk reads this RowRecord at, in the row before
};

SheetMap refuse(SheetMap map, const char* why) {
  map.splittable = false;
  map.why = why;
  map.starts.clear();
  return map;
}

}  // namespace

SheetMap mapSheet(const InputFile& input, const uint8_t (&startRecord)[SC5_POSITION_SIZE],
                  int32_t positions) {
  SheetMap map;
  Scan scan(input);
  const uint64_t size = input.size;
  uint32_t begin = 0;
  std::memcpy(&begin, startRecord + kResumeOffset, sizeof begin);
  uint64_t offset = begin;
  const int32_t lastPosition = positions - 1;

  int32_t row = -1;                           // the row of the last RowRecord; none yet
  int32_t column = -1;                        // the column of the row's last cell record; none yet
  int32_t storedRow = -1, storedColumn = -1;  // the sheet's last cell so far
  Waiting waiting;

  for (;;) {
    // A header and the first two bytes of its body.
    if (!scan.reach(offset, 5)) return refuse(map, "the input could not be mapped");
    if (offset + 2 > size) return refuse(map, "the sheet runs to the end of the file");
    const uint8_t type = scan.at(offset);
    uint32_t length = scan.at(offset + 1);
    uint32_t headerSize = 2;
    if (length >= 0x80) {
      if (offset + 3 > size) return refuse(map, "a record runs past the end of the file");
      length = (length - 0x80) << 8 | scan.at(offset + 2);
      headerSize = 3;
    }
    const uint64_t body = offset + headerSize;
    if (body + length > size) return refuse(map, "a record runs past the end of the file");

    if (type == kSheetEndRecord) {
      map.end = static_cast<uint32_t>(body + length);
      map.splittable = true;
      return map;
    }
    if (type == kRowRecord) {
      if (length < 2) return refuse(map, "a RowRecord without its row number");
      const auto next = static_cast<int16_t>(scan.at(body) | scan.at(body + 1) << 8);
      if (next <= row) return refuse(map, "rows out of order");
      // A row without cells is read in the same step as the next one: only
      // the row whose first cell follows is a start.
      // The walk reads it right after the last cell so far, in one step with
      // any rows between that hold no cell: within the row before this one
      // when that cell is there, after it (and only once the row is done
      // when the cell stands at its last position); else at column 0 of the
      // row before, which the walk enters with its counts at 0.
      waiting.readAt = storedRow != next - 1          ? 0
                       : storedColumn >= lastPosition ? -1
                                                      : storedColumn + 1;
      waiting.any = true;
      waiting.plain = length == 2;
      waiting.row = next;
      waiting.offset = static_cast<uint32_t>(offset);
      row = next;
      column = -1;
    } else if (type == kCellAtColumnRecord || type == kNextCellRecord) {
      if (row < 0) return refuse(map, "a cell before the sheet's first RowRecord");
      int32_t cellColumn = column + 1;
      uint64_t content = body;  // the flags byte
      if (type == kCellAtColumnRecord) {
        if (length < 1) return refuse(map, "a cell record without its column");
        cellColumn = scan.at(body);
        content = body + 1;
      }
      if (content >= body + length || body + length - content < kBodyRead[scan.at(content)])
        return refuse(map, "a cell record shorter than what is read of it");
      if (cellColumn <= column) return refuse(map, "a cell behind a position already delivered");
      if (cellColumn > lastPosition) return refuse(map, "a cell beyond the row's last position");
      if (waiting.any && waiting.plain && waiting.readAt >= 0 && row > 0) {
        // At the start of the row the walk has located this cell while it
        // delivered the row before it empty: a CellAtColumnRecord keeps its
        // column, a NextCellRecord's column moved up with the walk from the
        // column it was read at to the row's last position.
        RowStart start;
        start.row = row;
        start.offset = waiting.offset;
        start.cellsBefore = map.storedCells;
        std::memcpy(start.record, startRecord, sizeof start.record);
        const auto located =
            type == kCellAtColumnRecord ? cellColumn : lastPosition - waiting.readAt;
        put(start.record, kResumeOffset, static_cast<uint32_t>(offset));
        put(start.record, kGridRow, static_cast<int16_t>(row));
        put(start.record, kGridColumn, uint16_t{0});
        put(start.record, kRecordRow, static_cast<int16_t>(row));
        put(start.record, kPendingRow, static_cast<int16_t>(row));
        put(start.record, kPendingColumn, static_cast<uint16_t>(located));
        put(start.record, kRecordColumn, uint16_t{0});
        map.starts.push_back(start);
      }
      if (waiting.any) ++map.storedRows;
      waiting.any = false;
      column = cellColumn;
      storedRow = row;
      storedColumn = cellColumn;
      ++map.storedCells;
      // The common run behind a row's first cell: short NextCellRecords,
      // each one column on, each as long as what is read of it.  Only their
      // lengths and flags bytes are read; the run's last column and its end
      // are checked once.
      offset = body + length;
      const uint64_t run = offset;
      for (bool more = true; more;) {
        if (!scan.reach(offset, 3)) return refuse(map, "the input could not be mapped");
        const uint8_t* at = scan.pointer(offset);
        const uint64_t reach = scan.limit() - std::min(offset, scan.limit());
        uint64_t i = 0;
        int32_t run = column;
        while (i + 3 <= reach && at[i] == kNextCellRecord && at[i + 1] < 0x80 &&
               at[i + 1] >= kBodyRead[at[i + 2]]) {
          i += 2 + uint64_t{at[i + 1]};
          ++run;
        }
        column = run;
        offset += i;
        // On past the window's end, unless the run ended inside it.
        more = i + 3 > reach && offset + 3 <= size;
      }
      if (offset > size) return refuse(map, "a record runs past the end of the file");
      if (column > lastPosition) return refuse(map, "a cell beyond the row's last position");
      if (offset != run) {
        map.storedCells += column - storedColumn;
        storedColumn = column;
      }
      map.lastCellRow = row;
      map.cellColumns = std::max(map.cellColumns, column + 1);
      continue;
    }
    offset = body + length;
  }
}

}  // namespace sc5host
