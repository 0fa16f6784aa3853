// Refilling the window from the host file, and repositioning outside it.
#include "input/block_reader.h"

namespace sc5 {

namespace {

// Reads past the end of the file drive windowLeft below zero, one per read.
// Long before the 16-bit count could wrap (and make stale window bytes look
// unread), the overrun is folded into windowOffset; the position formula
// gives the same offset before and after.
constexpr int16_t kDeepestOverrun = -16384;

int16_t endOfFile(FilterState& state) {
  if (state.windowLeft < kDeepestOverrun) {
    state.windowOffset = addWrapping(state.windowOffset, -state.windowLeft);
    state.windowLeft = 0;
  }
  return kEndOfFile;
}

}  // namespace

int16_t refill(FilterState& state) {
  // Passing over the used window and positioning the host file first means
  // a short read is harmless: the next refill starts right after it.
  state.windowOffset = addWrapping(state.windowOffset, state.windowFill);
  HostFile* file = state.stream->hostFile;
  (void)file->seek(file, 0, state.windowOffset);
  uint32_t count = 0;
  const int32_t failed = file->read(file, state.window, kWindowSize, &count);
  state.windowFill = failed != 0 ? int16_t{0} : static_cast<int16_t>(count & 0xFFFF);
  if (state.windowFill == 0) return endOfFile(state);
  state.windowLeft = static_cast<int16_t>(state.windowFill - 1);
  state.cursor = state.window + 1;
  return state.window[0];
}

int16_t repositionOutside(FilterState& state, int32_t target) {
  state.windowOffset = target;
  state.windowFill = 0;
  state.windowLeft = 0;
  HostFile* file = state.stream->hostFile;
  return file->seek(file, 0, target) != 0 ? int16_t{-1} : int16_t{0};
}

}  // namespace sc5
