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
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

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

// The walk's counts where it stands.
struct Walk {
  int32_t row = -1;                           // the row of the last RowRecord; none yet
  int32_t column = -1;                        // the column of the row's last cell record; none yet
  int32_t storedRow = -1, storedColumn = -1;  // the sheet's last cell so far
  Waiting waiting;
  // A segment begun at a RowRecord found by its bytes: the counts before
  // it are not known while it is walked, so its first row's start waits
  // (deferred), made but for the column of the cell the walk has located.
  bool prefixUnknown = false;
  int32_t firstRow = -1;
  bool deferred = false;
  bool deferredCellAt = false;  // the row's first cell a CellAtColumnRecord
  int32_t deferredColumn = 0;   // its column, for a CellAtColumnRecord
  RowStart deferredStart;
};

enum class Stopped { End, Refused, Reached };

// The column of a row's first cell as the walk has located it on entering
// the row: a CellAtColumnRecord's own, a NextCellRecord's moved up with the
// walk from the column `readAt` its RowRecord was read at to the row's
// last position.
int32_t locatedColumn(bool cellAt, int32_t column, int32_t lastPosition, int32_t readAt) {
  return cellAt ? column : lastPosition - readAt;
}

Stopped refused(SheetMap& map, const char* why) {
  map = refuse(std::move(map), why);
  return Stopped::Refused;
}

// Walks the records from `offset` into `map` and `walk` until the
// SheetEndRecord (End), something not vouched for (Refused, `map` refused)
// or an offset at or past `stopAt` (Reached, `offset` there).
Stopped walkRecords(Scan& scan, const InputFile& input,
                    const uint8_t (&startRecord)[SC5_POSITION_SIZE], int32_t positions,
                    uint64_t& offset, uint64_t stopAt, SheetMap& map, Walk& walk) {
  const uint64_t size = input.size;
  const int32_t lastPosition = positions - 1;
  int32_t& row = walk.row;
  int32_t& column = walk.column;
  int32_t& storedRow = walk.storedRow;
  int32_t& storedColumn = walk.storedColumn;
  Waiting& waiting = walk.waiting;

  for (;;) {
    if (offset >= stopAt) return Stopped::Reached;
    // A header and the first two bytes of its body.
    if (!scan.reach(offset, 5)) return refused(map, "the input could not be mapped");
    if (offset + 2 > size) return refused(map, "the sheet runs to the end of the file");
    const uint8_t type = scan.at(offset);
    uint32_t length = scan.at(offset + 1);
    uint32_t headerSize = 2;
    if (length >= 0x80) {
      if (offset + 3 > size) return refused(map, "a record runs past the end of the file");
      length = (length - 0x80) << 8 | scan.at(offset + 2);
      headerSize = 3;
    }
    const uint64_t body = offset + headerSize;
    if (body + length > size) return refused(map, "a record runs past the end of the file");

    if (type == kSheetEndRecord) {
      map.end = static_cast<uint32_t>(body + length);
      map.splittable = true;
      return Stopped::End;
    }
    if (type == kRowRecord) {
      if (length < 2) return refused(map, "a RowRecord without its row number");
      const auto next = static_cast<int16_t>(scan.at(body) | scan.at(body + 1) << 8);
      if (next <= row) return refused(map, "rows out of order");
      // A row without cells is read in the same step as the next one: only
      // the row whose first cell follows is a start.
      // The walk reads it right after the last cell so far, in one step with
      // any rows between that hold no cell: within the row before this one
      // when that cell is there, after it (and only once the row is done
      // when the cell stands at its last position); else at column 0 of the
      // row before, which the walk enters with its counts at 0.
      if (walk.prefixUnknown && walk.firstRow < 0) walk.firstRow = next;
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
      if (row < 0) return refused(map, "a cell before the sheet's first RowRecord");
      int32_t cellColumn = column + 1;
      uint64_t content = body;  // the flags byte
      if (type == kCellAtColumnRecord) {
        if (length < 1) return refused(map, "a cell record without its column");
        cellColumn = scan.at(body);
        content = body + 1;
      }
      if (content >= body + length || body + length - content < kBodyRead[scan.at(content)])
        return refused(map, "a cell record shorter than what is read of it");
      if (cellColumn <= column) return refused(map, "a cell behind a position already delivered");
      if (cellColumn > lastPosition) return refused(map, "a cell beyond the row's last position");
      const bool prefixUnknown = walk.prefixUnknown;
      walk.prefixUnknown = false;
      if (waiting.any && waiting.plain && row > 0 && (prefixUnknown || waiting.readAt >= 0)) {
        // At the start of the row the walk has located this cell while it
        // delivered the row before it empty: a CellAtColumnRecord keeps its
        // column, a NextCellRecord's column moved up with the walk from the
        // column it was read at to the row's last position.
        RowStart start;
        start.row = row;
        start.offset = waiting.offset;
        start.cellsBefore = map.storedCells;
        std::memcpy(start.record, startRecord, sizeof start.record);
        put(start.record, kResumeOffset, static_cast<uint32_t>(offset));
        put(start.record, kGridRow, static_cast<int16_t>(row));
        put(start.record, kGridColumn, uint16_t{0});
        put(start.record, kRecordRow, static_cast<int16_t>(row));
        put(start.record, kPendingRow, static_cast<int16_t>(row));
        put(start.record, kRecordColumn, uint16_t{0});
        if (prefixUnknown) {
          // Where the walk reads this row's RowRecord depends on the last
          // cell before the segment: the start is ended once that is known.
          walk.deferred = true;
          walk.deferredCellAt = type == kCellAtColumnRecord;
          walk.deferredColumn = cellColumn;
          walk.deferredStart = start;
        } else {
          put(start.record, kPendingColumn,
              static_cast<uint16_t>(locatedColumn(type == kCellAtColumnRecord, cellColumn,
                                                  lastPosition, waiting.readAt)));
          map.starts.push_back(start);
        }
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
        if (!scan.reach(offset, 3)) return refused(map, "the input could not be mapped");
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
      if (offset > size) return refused(map, "a record runs past the end of the file");
      if (column > lastPosition) return refused(map, "a cell beyond the row's last position");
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

// The first offset in [from, to) holding a RowRecord's look: a row number
// and no format bytes, then a cell record; `to` where there is none.
uint64_t findRowRecord(Scan& scan, const InputFile& input, uint64_t from, uint64_t to) {
  to = std::min(to, input.size);
  for (uint64_t at = from; at + 5 <= to;) {
    if (!scan.reach(at, 5)) return to;
    const uint64_t reach = std::min(scan.limit(), to);
    const uint8_t* bytes = scan.pointer(at);
    for (uint64_t i = 0; at + i + 5 <= reach; ++i)
      if (bytes[i] == kRowRecord && bytes[i + 1] == 2 &&
          (bytes[i + 4] == kCellAtColumnRecord || bytes[i + 4] == kNextCellRecord))
        return at + i;
    if (reach < at + 5) return to;
    at = reach - 4;
  }
  return to;
}

// A stretch of the sheet walked on its own: from `from`, a record's first
// byte, until the walk stops at or past `to`.
struct Segment {
  uint64_t from = 0;
  uint64_t to = UINT64_MAX;
  SheetMap map;
  Walk walk;
  uint64_t offset = 0;  // where the walk stopped
  Stopped stopped = Stopped::Reached;
};

void walkSegment(const InputFile& input, const uint8_t (&startRecord)[SC5_POSITION_SIZE],
                 int32_t positions, Segment& segment) {
  Scan scan(input);
  segment.offset = segment.from;
  segment.stopped = walkRecords(scan, input, startRecord, positions, segment.offset, segment.to,
                                segment.map, segment.walk);
}

// Goes on from `map` and `walk`, the walk standing at `next.from`, with what
// `next` found from there: what walking on would have found.
Stopped join(SheetMap& map, Walk& walk, Segment& next, int32_t positions) {
  const Walk& after = next.walk;
  if (after.firstRow >= 0 && after.firstRow <= walk.row) return refused(map, "rows out of order");
  if (after.deferred) {
    // As walkRecords makes a start, with the last cell before the segment.
    const int32_t lastPosition = positions - 1;
    const int32_t readAt = walk.storedRow != after.firstRow - 1 ? 0
                           : walk.storedColumn >= lastPosition  ? -1
                                                                : walk.storedColumn + 1;
    if (readAt >= 0) {
      RowStart start = after.deferredStart;
      start.cellsBefore += map.storedCells;
      put(start.record, kPendingColumn,
          static_cast<uint16_t>(
              locatedColumn(after.deferredCellAt, after.deferredColumn, lastPosition, readAt)));
      map.starts.push_back(start);
    }
  }
  for (RowStart start : next.map.starts) {
    start.cellsBefore += map.storedCells;
    map.starts.push_back(start);
  }
  map.storedRows += next.map.storedRows;
  map.storedCells += next.map.storedCells;
  if (next.map.lastCellRow >= 0) map.lastCellRow = next.map.lastCellRow;
  map.cellColumns = std::max(map.cellColumns, next.map.cellColumns);
  walk = after;
  walk.deferred = false;
  if (next.stopped == Stopped::Refused) {
    map = refuse(std::move(map), next.map.why.c_str());
  } else if (next.stopped == Stopped::End) {
    map.end = next.map.end;
    map.splittable = true;
  }
  return next.stopped;
}

}  // namespace

SheetMap mapSheet(const InputFile& input, const uint8_t (&startRecord)[SC5_POSITION_SIZE],
                  int32_t positions, const MapShape& shape) {
  uint32_t begin = 0;
  std::memcpy(&begin, startRecord + kResumeOffset, sizeof begin);
  const uint64_t span = input.size > begin ? input.size - begin : 0;
  const uint64_t most = shape.leastSpan > 0 ? span / shape.leastSpan : span;
  const auto count = static_cast<size_t>(std::clamp<uint64_t>(most, 1, std::max(shape.threads, 1)));

  // Segments from RowRecords found near equal shares of the rest of the
  // file (the sheet's end is not known before the walk meets it).
  std::vector<Segment> segments(1);
  segments[0].from = begin;
  {
    Scan scan(input);
    for (size_t k = 1; k < count; ++k) {
      const uint64_t share = begin + span * k / count;
      const uint64_t found = findRowRecord(scan, input, std::max(share, segments.back().from + 1),
                                           begin + span * (k + 1) / count);
      if (found >= input.size || found + 5 > begin + span * (k + 1) / count) continue;
      segments.back().to = found;
      Segment& segment = segments.emplace_back();
      segment.from = found;
      segment.walk.prefixUnknown = true;
    }
  }
  std::vector<std::thread> threads;
  for (size_t k = 1; k < segments.size(); ++k)
    threads.emplace_back([&, k] { walkSegment(input, startRecord, positions, segments[k]); });
  walkSegment(input, startRecord, positions, segments[0]);
  for (std::thread& thread : threads) thread.join();

  // Each segment joins where the walk before it stops exactly at its
  // RowRecord; past the first one that does not, the walk goes on alone.
  SheetMap map = std::move(segments[0].map);
  Walk walk = segments[0].walk;
  uint64_t offset = segments[0].offset;
  Stopped stopped = segments[0].stopped;
  for (size_t k = 1; k < segments.size() && stopped == Stopped::Reached; ++k) {
    // A segment that stopped before its first cell still has counts that
    // wait for the walk before it.
    if (offset != segments[k].from || segments[k].walk.prefixUnknown) break;
    stopped = join(map, walk, segments[k], positions);
    offset = segments[k].offset;
  }
  if (stopped == Stopped::Reached) {
    Scan scan(input);
    walkRecords(scan, input, startRecord, positions, offset, UINT64_MAX, map, walk);
  }
  return map;
}

}  // namespace sc5host
