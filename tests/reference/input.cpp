// The reference block reader: a 512-byte window refilled through the host
// file of the current call, one byte at a time, and the record header.
#include <cstdio>
#include <cstdlib>

#include "reference/state.h"

namespace sc5ref {

// The window is used up: pass over it, position the host file at the
// offset after it, and ask for the next 512 bytes.  No bytes (the end of
// the file, or a read that failed) leave the window empty and give -1.
int16_t refill(State& s) {
  s.windowOffset = add32(s.windowOffset, s.windowFill);
  HostFile* file = s.stream->hostFile;
  file->seek(file, 0, s.windowOffset);
  uint32_t count = 0;
  const int32_t result = file->read(file, s.window, kWindowSize, &count);
  if (count > kWindowSize) {
    std::fprintf(stderr, "reference: the host delivered %u bytes for 512\n", count);
    std::abort();
  }
  s.windowFill = result != 0 ? int16_t{0} : static_cast<int16_t>(count & 0xFFFF);
  if (s.windowFill != 0) {
    s.windowLeft = static_cast<int16_t>(s.windowFill - 1);
    s.cursor = 1;
    return s.window[0];
  }
  // windowLeft counts one below zero for every byte asked for past the
  // end.  Once it is deeper than 16384 those bytes move over into
  // windowOffset (the position stays what it was) and the count starts at
  // 0 again, so that it never wraps round to a positive 16-bit number.
  // The next refill then positions the host file at the moved offset.
  // (A choice of this reading, taken over from the module.)
  if (s.windowLeft < -16384) {
    s.windowOffset = add32(s.windowOffset, -static_cast<int32_t>(s.windowLeft));
    s.windowLeft = 0;
  }
  return -1;
}

// One byte: from the window while it has any left, else by a refill.
int16_t readByte(State& s) {
  s.windowLeft = static_cast<int16_t>(s.windowLeft - 1);
  if (s.windowLeft < 0) return refill(s);
  const uint8_t byte = s.window[s.cursor];
  s.cursor += 1;
  return byte;
}

uint8_t readDataByte(State& s) { return static_cast<uint8_t>(readByte(s) & 0xFF); }

uint16_t readU16(State& s) {
  const uint8_t low = readDataByte(s);
  const uint8_t high = readDataByte(s);
  return static_cast<uint16_t>(low + high * 256);
}

uint32_t readU32(State& s) {
  const uint32_t low = readU16(s);
  const uint32_t high = readU16(s);
  return low + high * 65536u;
}

int16_t readRecordLength(State& s) {
  const uint8_t b = readDataByte(s);
  if (b < 0x80) {
    s.headerSize = 2;
    return b;
  }
  const uint8_t second = readDataByte(s);
  s.headerSize = 3;
  return static_cast<int16_t>((b - 0x80) * 256 + second);
}

void readRecordHeader(State& s) {
  s.recordType = readByte(s);
  s.recordLength = readRecordLength(s);
}

int16_t reposition(State& s, int32_t target, int16_t mode) {
  if (mode == 1) target = add32(target, currentPosition(s));
  const int32_t windowEnd = add32(s.windowOffset, s.windowFill);
  if (s.windowOffset <= target && target < windowEnd) {
    const int32_t inWindow = target - s.windowOffset;
    s.windowLeft = static_cast<int16_t>(s.windowFill - inWindow);
    s.cursor = inWindow;
    return 0;
  }
  s.windowOffset = target;
  s.windowFill = 0;
  s.windowLeft = 0;
  HostFile* file = s.stream->hostFile;
  return file->seek(file, 0, target) != 0 ? int16_t{-1} : int16_t{0};
}

int32_t currentPosition(const State& s) {
  return add32(s.windowOffset, static_cast<int32_t>(s.windowFill) - s.windowLeft);
}

void unreadByte(State& s) {
  s.windowLeft = static_cast<int16_t>(s.windowLeft + 1);
  s.cursor -= 1;
}

}  // namespace sc5ref
