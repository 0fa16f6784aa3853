// The sheet map: one forward pass over the record headers of a sheet's cell
// stream, counting rows and columns as the module's walk counts them.  For
// a row to be a start, the walk must stand there exactly as a fresh session
// given the made record would: the row's RowRecord read with no format
// bytes (the row's attributes are not in the record, and a fresh session
// has none), its first cell record located, nothing passed over since.
#include "sheet_map.h"

#include <unistd.h>

#include <algorithm>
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

template <typename T>
void put(uint8_t* record, size_t at, T value) {
  std::memcpy(record + at, &value, sizeof value);
}

// The input read forward through a large buffer (or in place, for an
// input in memory): the bytes at an offset, as long as they are wanted.
class Scan {
 public:
  explicit Scan(const InputFile& input) : input_(input) {
    if (!input.inMemory) buffer_.resize(kBufferSize);
  }

  // The `count` (at most kReach) bytes at `offset`, or null past the end or
  // on a failed read.
  const uint8_t* at(uint64_t offset, size_t count) {
    if (offset + count > input_.size) return nullptr;
    if (input_.inMemory) return input_.bytes.data() + offset;
    if (offset < start_ || offset + count > start_ + fill_) {
      if (!refill(offset)) return nullptr;
      if (offset + count > start_ + fill_) return nullptr;
    }
    return buffer_.data() + (offset - start_);
  }

  static constexpr size_t kReach = 4;

 private:
  static constexpr size_t kBufferSize = size_t{1} << 20;

  bool refill(uint64_t offset) {
    start_ = offset;
    fill_ = 0;
    const uint64_t wanted = std::min<uint64_t>(kBufferSize, input_.size - offset);
    while (fill_ < wanted) {
      const ssize_t n = pread(input_.fd, buffer_.data() + fill_, wanted - fill_,
                              static_cast<off_t>(input_.origin + start_ + fill_));
      if (n <= 0) return false;
      fill_ += static_cast<uint64_t>(n);
    }
    return true;
  }

  const InputFile& input_;
  std::vector<uint8_t> buffer_;
  uint64_t start_ = 0;
  uint64_t fill_ = 0;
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
  uint32_t begin = 0;
  std::memcpy(&begin, startRecord + kResumeOffset, sizeof begin);
  uint64_t offset = begin;
  const int32_t lastPosition = positions - 1;

  int32_t row = -1;     // the row of the last RowRecord; none yet
  int32_t column = -1;  // the column of the row's last cell record; none yet
  int32_t storedRow = -1, storedColumn = -1;  // the sheet's last cell so far
  Waiting waiting;

  for (;;) {
    const uint8_t* header = scan.at(offset, 2);
    if (header == nullptr) return refuse(map, "the sheet runs to the end of the file");
    const uint8_t type = header[0];
    uint32_t length = header[1];
    uint32_t headerSize = 2;
    if (length >= 0x80) {
      const uint8_t* second = scan.at(offset + 2, 1);
      if (second == nullptr) return refuse(map, "a record runs past the end of the file");
      length = (length - 0x80) << 8 | second[0];
      headerSize = 3;
    }
    const uint64_t body = offset + headerSize;
    if (body + length > input.size) return refuse(map, "a record runs past the end of the file");

    if (type == kSheetEndRecord) {
      map.end = static_cast<uint32_t>(body + length);
      map.splittable = true;
      return map;
    }
    if (type == kRowRecord) {
      if (length < 2) return refuse(map, "a RowRecord without its row number");
      const uint8_t* number = scan.at(body, 2);
      if (number == nullptr) return refuse(map, "a record runs past the end of the file");
      const auto next = static_cast<int16_t>(number[0] | number[1] << 8);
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
      if (type == kCellAtColumnRecord) {
        if (length < 1) return refuse(map, "a cell record without its column");
        const uint8_t* byte = scan.at(body, 1);
        if (byte == nullptr) return refuse(map, "a record runs past the end of the file");
        cellColumn = byte[0];
      }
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
        std::memcpy(start.record, startRecord, sizeof start.record);
        const auto located = type == kCellAtColumnRecord ? cellColumn
                                                         : lastPosition - waiting.readAt;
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
    }
    offset = body + length;
  }
}

}  // namespace sc5host
