// The reference block reader: a 512-byte window refilled through the host
// file of the current call, one byte at a time, and the record header.
#include <cstdio>
#include <cstdlib>

#include "reference/state.h"

namespace sc5ref {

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
  s.windowFill = static_cast<int16_t>(count & 0xFFFF);
  if (result != 0) s.windowFill = 0;
  if (s.windowFill == 0) return -1;
  s.windowLeft = static_cast<int16_t>(s.windowFill - 1);
  s.cursor = 1;
  return s.window[0];
}

int16_t readByte(State& s) {
  // Reads past the end count windowLeft down.  The module folds a deep
  // overrun into the window offset long before the 16-bit count could wrap;
  // no host script here reads that far, and this reader does not model it.
  if (s.windowLeft <= -16384) {
    std::fprintf(stderr, "reference: more than 16384 reads past the end of the file\n");
    std::abort();
  }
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
