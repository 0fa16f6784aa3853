// The floor's single pass: record framing by hand, cells into CSV text.
#include "floor.h"

#include <charconv>
#include <cstring>

namespace sc5bench {

// Walks the records in one pass and writes cells as CSV into a stack buffer, which is flushed when
// the next piece might not fit and once more at the end. The output row and column trail the cell
// being read, and newlines and commas fill the gap. Rows before the first one recorded get no
// blank lines.
FloorResult floorToCsv(const uint8_t* file, size_t size, void (*flush)(const char*, size_t, void*),
                       void* context) {
  FloorResult result;
  char buffer[1 << 16];
  size_t used = 0;
  const auto room = [&](size_t n) {
    if (used + n > sizeof buffer) {
      if (flush != nullptr) flush(buffer, used, context);
      result.bytes += used;
      used = 0;
    }
  };
  int row = -1;
  int column = 0;   // the next column of the output line
  int implied = 0;  // the column of a NextCellRecord
  for (size_t at = 12; at + 2 <= size;) {
    const uint8_t type = file[at];
    size_t length = file[at + 1];
    size_t header = 2;
    // A first length byte of 0x80 or more holds the high bits of a two-byte length: 0x81 0x05
    // gives 256 + 5 = 261.
    if (length >= 0x80) {
      length = ((length - 0x80) << 8) | file[at + 2];
      header = 3;
    }
    const uint8_t* body = file + at + header;
    at += header + length;
    if (at > size) break;
    if (type == 17) {
      const int number = body[0] | body[1] << 8;
      room(static_cast<size_t>(number - row) + 1);
      for (; row < number && row >= 0; ++row) buffer[used++] = '\n';
      row = number;
      column = 0;
      implied = 0;
      continue;
    }
    if (type != 48 && type != 50) continue;
    int cellColumn = implied;
    // This type carries its column in the first body byte; stepping past it puts the flags and
    // value at the same offsets for both types.
    if (type == 48) {
      cellColumn = body[0];
      ++body;
      --length;
    }
    implied = cellColumn + 1;
    room(static_cast<size_t>(cellColumn - column) + 300);
    for (; column < cellColumn; ++column) buffer[used++] = ',';
    ++result.cells;
    const uint8_t flags = body[0];
    if ((flags & 0xD0) == 0) {
      for (size_t i = 5; i < length && body[i] != 0; ++i)
        buffer[used++] = static_cast<char>(body[i]);
    } else if ((flags & 0x10) == 0 && length >= 14 && body[13] == 0) {
      double value;
      std::memcpy(&value, body + 4, sizeof value);
      used = static_cast<size_t>(std::to_chars(buffer + used, buffer + sizeof buffer, value).ptr -
                                 buffer);
    }
  }
  // A newline is written only when a later row starts, so the last row needs its own.
  if (row >= 0) buffer[used++] = '\n';
  if (flush != nullptr) flush(buffer, used, context);
  result.bytes += used;
  return result;
}

}  // namespace sc5bench
