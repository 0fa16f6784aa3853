// The block reader: every byte of the file comes through a 512-byte window
// in the reading state, refilled from the host file of the current stream
// call.  Records are framed as a type byte and a one- or two-byte length.
#pragma once

#include <cstdint>

#include "interface/blocks.h"

namespace sc5 {

// Modes of reposition.
inline constexpr int16_t kAbsolute = 0;
inline constexpr int16_t kRelative = 1;

// The end of the file, where a byte is read as a record type.
inline constexpr int16_t kEndOfFile = -1;

// File offsets are 32-bit and wrap; never rely on signed overflow.
constexpr int32_t addWrapping(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Loads the next window and hands out its first byte, or -1 at the end of
// the file.  Called only by readByte when the window is used up.
int16_t refill(FilterState& state);

// The next byte, 0 to 255, or -1 at the end of the file (the type form).
// The hot path: while bytes are left in the window, cursor points at the
// next one (see FilterState), so a decrement, a sign test and a load are all
// a byte costs; only a used-up window costs a call.
inline int16_t readByte(FilterState& state) {
  state.windowLeft = static_cast<int16_t>(state.windowLeft - 1);
  if (state.windowLeft < 0) [[unlikely]]
    return refill(state);
  return *state.cursor++;
}

// The data form: only the low 8 bits count, so the end of the file reads as
// 0xFF.
inline uint8_t readDataByte(FilterState& state) {
  return static_cast<uint8_t>(readByte(state) & 0xFF);
}

// Little-endian numbers; a byte missing at the end of the file is 0xFF.
inline uint16_t readU16(FilterState& state) {
  const uint16_t low = readDataByte(state);
  const uint16_t high = readDataByte(state);
  return static_cast<uint16_t>(low | (high << 8));
}

inline uint32_t readU32(FilterState& state) {
  const uint32_t low = readU16(state);
  const uint32_t high = readU16(state);
  return low | (high << 16);
}

// A body length, 0 to 32767: one byte below 0x80, else two bytes big-endian
// with the top bit as marker.  Sets headerSize to 2 or 3 (type byte included).
int16_t readRecordLength(FilterState& state);

// Sets recordType (type form), recordLength and headerSize.
void readRecordHeader(FilterState& state);

// The file offset of the next byte to be read.
inline int32_t currentPosition(const FilterState& state) {
  return addWrapping(state.windowOffset, state.windowFill - state.windowLeft);
}

// Moves to `target` (relative to the current position when mode is
// kRelative).  Inside the window no host call is made; outside it the window
// is emptied at the target and the host file is positioned there.  Returns 0,
// or -1 when the host's seek failed.
int16_t reposition(int32_t target, int16_t mode, FilterState& state);

// Gives back the byte just read; valid only after a readByte that returned a
// byte, which is then still in the window.
inline void unreadByte(FilterState& state) {
  state.windowLeft = static_cast<int16_t>(state.windowLeft + 1);
  --state.cursor;
}

}  // namespace sc5
