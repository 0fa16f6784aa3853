// The block reader: every byte of the file comes through a 512-byte window
// in the reading state, refilled from the host file of the current stream
// call.  Records are framed as a type byte and a one- or two-byte length.
#pragma once

#include <cstdint>
#include <cstring>

#include "state/blocks.h"

namespace sc5 {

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

// `count` data bytes into `out`: the bytes the same number of readDataByte
// calls would give, copied at once while the window holds them all.
inline void readDataBytes(FilterState& state, uint8_t* out, int count) {
  if (state.windowLeft >= count) {
    std::memcpy(out, state.cursor, static_cast<size_t>(count));
    state.cursor += count;
    state.windowLeft = static_cast<int16_t>(state.windowLeft - count);
    return;
  }
  for (int i = 0; i < count; ++i) out[i] = readDataByte(state);
}

// A body length, 0 to 32767: one byte below 0x80, else two bytes big-endian
// with the top bit as marker.  Sets headerSize to 2 or 3 (type byte included).
inline int16_t readRecordLength(FilterState& state) {
  const uint8_t first = readDataByte(state);
  if (first < 0x80) {
    state.headerSize = 2;
    return first;
  }
  state.headerSize = 3;
  const uint8_t second = readDataByte(state);
  return static_cast<int16_t>(((first - 0x80) << 8) | second);
}

// Sets recordType (type form), recordLength and headerSize.  While the
// window holds three more bytes the header's bytes are taken at once: the
// same bytes and the same state as the byte reads.
inline void readRecordHeader(FilterState& state) {
  if (state.windowLeft >= 3) [[likely]] {
    const uint8_t* at = state.cursor;
    state.recordType = at[0];
    const uint8_t first = at[1];
    int16_t taken = 2;
    if (first < 0x80) {
      state.recordLength = first;
    } else {
      state.recordLength = static_cast<int16_t>(((first - 0x80) << 8) | at[2]);
      taken = 3;
    }
    state.headerSize = static_cast<uint8_t>(taken);
    state.cursor = at + taken;
    state.windowLeft = static_cast<int16_t>(state.windowLeft - taken);
    return;
  }
  state.recordType = readByte(state);
  state.recordLength = readRecordLength(state);
}

// A header byte after the length (the column byte of a cell record): read
// in the type form and counted into the header, so that stepping back by
// headerSize still returns to the type byte.
inline int16_t readHeaderByte(FilterState& state) {
  state.recordLength = static_cast<int16_t>(state.recordLength - 1);
  state.headerSize = static_cast<uint8_t>(state.headerSize + 1);
  return readByte(state);
}

// The file offset of the next byte to be read.
inline int32_t currentPosition(const FilterState& state) {
  return addWrapping(state.windowOffset, state.windowFill - state.windowLeft);
}

// The part of repositioning for a target outside the window.
int16_t repositionOutside(FilterState& state, int32_t target);

// True when `target` lies in the window, [windowOffset, windowOffset +
// windowFill) in 32-bit offsets, where repositioning costs no host call.  An
// end that wraps past 2^31 - 1 leaves no target inside.
inline bool insideWindow(const FilterState& state, int32_t target) {
  const int32_t windowEnd = addWrapping(state.windowOffset, state.windowFill);
  return state.windowOffset <= target && target < windowEnd;
}

// True when the last `count` bytes read all lie in the window, so that
// stepping back over them stays inside it: the same as insideWindow of the
// current position less `count`, for a count of 1 or more.  A window used up
// past the end (windowLeft below 0) is empty, and an end that wraps past
// 2^31 - 1 leaves nothing inside.
inline bool lastReadInWindow(const FilterState& state, int count) {
  return state.windowLeft >= 0 && state.windowFill - state.windowLeft >= count &&
         state.windowOffset <= INT32_MAX - state.windowFill;
}

// Moves to the file offset `target`.  A target inside the window costs no
// host call; any other target empties the window there and positions the
// host file.  Returns 0, or -1 when the host's seek failed.
inline int16_t repositionTo(FilterState& state, int32_t target) {
  if (insideWindow(state, target)) {
    const int32_t inWindow = target - state.windowOffset;
    state.windowLeft = static_cast<int16_t>(state.windowFill - inWindow);
    state.cursor = state.window + inWindow;
    return 0;
  }
  return repositionOutside(state, target);
}

// Moves by `delta` bytes from the current position (back when negative).
inline int16_t repositionBy(FilterState& state, int32_t delta) {
  return repositionTo(state, addWrapping(currentPosition(state), delta));
}

// Passes over `length` bytes; a length of 0 or below moves nothing.
inline void passOver(FilterState& state, int32_t length) {
  if (length > 0) (void)repositionBy(state, length);
}

// Gives back the byte just read; valid only after a readByte that returned a
// byte, which is then still in the window.
inline void unreadByte(FilterState& state) {
  state.windowLeft = static_cast<int16_t>(state.windowLeft + 1);
  --state.cursor;
}

}  // namespace sc5
