// The block reader: the window, refills from the host file, short and
// failed reads, record framing and repositioning.
#include "input/block_reader.h"

#include <gtest/gtest.h>

#include <numeric>

#include "sc5build/builder.h"
#include "support/memory_file.h"

namespace {

using namespace sc5;
using sc5build::Bytes;
using sc5test::FileCall;
using sc5test::MemoryFile;

// Checks the reader both by the bytes it returns and by the seeks and reads it asks of the host.
// Each test binds a Reader to bytes held in memory, reads or repositions through its state, then
// compares the values, the position and the file's call log or counters. The test bytes are
// patterned so that a slip shows: neighbours differ by 7 or 8, and bytes 512 apart differ by 2, so
// a stale window cannot pass for the next one.
Bytes counting(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

// A proc block bound to an in-memory file, with the window emptied at 0 as
// the open leaves it.
struct Reader {
  MemoryFile file;
  ProcBlock* proc = FxAllocProc();
  LocalBlock* local = nullptr;
  // Bound through proc, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  FilterState& state = proc->state;

  explicit Reader(Bytes bytes) : file(std::move(bytes)) {
    FxLocalUp(&file.host, &local, proc);
    state.stream = local;
    // Turned on last, so the log holds only calls made after the binding.
    file.logCalls = true;
  }
  // The local block was set up on the proc block, so it is taken down before that block is freed.
  ~Reader() {
    HostFile* back = nullptr;
    FxLocalDown(local, &back);
    FxFreeProc(proc);
  }
};

// A read past the end still moves the position by one for each byte asked for: one single read and
// one readU16 end at 3. Each missing byte reads as 0xFF, which makes the number 0xFFFF.
TEST(block_reader, empty_file_reads_as_end_and_counts_the_read) {
  Reader type(Bytes{});
  EXPECT_EQ(readByte(type.state), kEndOfFile);
  EXPECT_EQ(currentPosition(type.state), 1);
  Reader data(Bytes{});
  EXPECT_EQ(readDataByte(data.state), 0xFF);
  EXPECT_EQ(currentPosition(data.state), 1);
  EXPECT_EQ(readU16(data.state), 0xFFFF);
  EXPECT_EQ(currentPosition(data.state), 3);
}

TEST(block_reader, file_of_513_bytes_takes_two_windows) {
  const Bytes bytes = counting(513);
  Reader r(bytes);
  for (size_t i = 0; i < 513; ++i) ASSERT_EQ(readByte(r.state), bytes[i]) << i;
  EXPECT_EQ(readByte(r.state), kEndOfFile);
  // Every refill is a seek followed by a read, logged with the count received: 512, then 1, then 0
  // at offset 513, which is how the end is found.
  const std::vector<FileCall> expected = {{'s', 0, 0},   {'r', 0, 512}, {'s', 512, 0},
                                          {'r', 512, 1}, {'s', 513, 0}, {'r', 513, 0}};
  EXPECT_EQ(r.file.calls, expected);
}

TEST(block_reader, sequential_reading_costs_one_seek_and_one_read_per_window) {
  const Bytes bytes = counting(512 * 10);
  Reader r(bytes);
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(readByte(r.state), bytes[i]);
  EXPECT_EQ(r.file.seeks, 10);
  EXPECT_EQ(r.file.reads, 10);
  // A reposition inside the window makes no host call.
  ASSERT_EQ(repositionTo(r.state, 5000), 0);
  const int seeks = r.file.seeks;
  EXPECT_EQ(readByte(r.state), bytes[5000]);
  // The last window covers 4608 to 5119, so this step backwards also stays inside it.
  EXPECT_EQ(repositionTo(r.state, 4990), 0);
  EXPECT_EQ(readByte(r.state), bytes[4990]);
  EXPECT_EQ(r.file.seeks, seeks);
}

// A host may return fewer bytes than asked for, down to one at a time; the window then holds just
// those, and the next refill must start right behind them.
TEST(block_reader, short_reads_lose_and_repeat_no_byte) {
  const Bytes bytes = counting(3000);
  for (const uint32_t size : {1u, 7u, 100u, 511u, 512u}) {
    SCOPED_TRACE(size);
    Reader r(bytes);
    r.file.readSize = size;
    for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(readByte(r.state), bytes[i]) << i;
    EXPECT_EQ(readByte(r.state), kEndOfFile);
    // Every refill positions the host file right after the bytes received.
    uint32_t expectedOffset = 0;
    // Calls come in pairs of seek and read, hence the step of 2. With 100 bytes a read, the seeks
    // go to 0, 100, 200 and so on.
    for (size_t i = 0; i + 1 < r.file.calls.size(); i += 2) {
      EXPECT_EQ(r.file.calls[i], (FileCall{'s', expectedOffset, 0}));
      expectedOffset += r.file.calls[i + 1].count;
    }
  }
}

// A failed read looks like the end of the file but is not remembered as one. The retry starts at
// 512 again, and the position ends at 513, so the failed attempt leaves no gap in the count.
TEST(block_reader, failed_read_is_the_end_and_a_later_read_retries_the_offset) {
  const Bytes bytes = counting(600);
  Reader r(bytes);
  for (int i = 0; i < 512; ++i) readByte(r.state);
  r.file.failReadAt = r.file.reads + 1;
  EXPECT_EQ(readByte(r.state), kEndOfFile);
  EXPECT_EQ(readByte(r.state), bytes[512]);
  ASSERT_GE(r.file.calls.size(), 4u);
  const auto n = r.file.calls.size();
  // The last four calls are the failed seek and read pair followed by the retry's pair, so both
  // seeks must name the same offset.
  EXPECT_EQ(r.file.calls[n - 4], (FileCall{'s', 512, 0}));
  EXPECT_EQ(r.file.calls[n - 2], (FileCall{'s', 512, 0}));
  EXPECT_EQ(currentPosition(r.state), 513);
}

// A first byte below 0x80 is the length itself. Otherwise its low seven bits are the high byte:
// 0x81 0x02 is 1 * 256 + 2 = 258. The header size includes the type byte, though none is read
// here, giving 2 or 3. At the end of the file two 0xFF bytes make 32767.
TEST(block_reader, record_length_forms) {
  struct Case {
    const char* what;
    Bytes bytes;
    int16_t length;
    uint8_t headerSize;
  };
  const Case cases[] = {
      {"short 0x7F", {0x7F}, 127, 2},
      {"long 0x80 0x00", {0x80, 0x00}, 0, 3},
      {"long 0x80 0x05", {0x80, 0x05}, 5, 3},
      {"long 0x81 0x02", {0x81, 0x02}, 258, 3},
      {"long 0xFF 0xFF", {0xFF, 0xFF}, 32767, 3},
      {"end of file", {}, 32767, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reader r(c.bytes);
    EXPECT_EQ(readRecordLength(r.state), c.length);
    EXPECT_EQ(r.state.headerSize, c.headerSize);
  }
}

// The length at the end is made of missing bytes, so a caller must test the type for kEndOfFile
// before it uses recordLength.
TEST(block_reader, record_header_at_the_end_still_reads_a_length) {
  Reader r(Bytes{});
  readRecordHeader(r.state);
  EXPECT_EQ(r.state.recordType, -1);
  EXPECT_EQ(r.state.recordLength, 32767);
  EXPECT_EQ(r.state.headerSize, 3);
}

TEST(block_reader, numbers_are_little_endian_and_end_in_0xFF) {
  Reader r(Bytes{0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAB});
  EXPECT_EQ(readU16(r.state), 0x1234);
  EXPECT_EQ(readU32(r.state), 0x12345678u);
  // One byte is left: 0xAB becomes the low byte and the end supplies 0xFF as the high one.
  EXPECT_EQ(readU16(r.state), 0xFFAB);
}

// The window holds offsets 0 to 511, so 512 is its end and not a byte in it. The reposition
// empties the window and seeks at once; the bytes arrive with the next read.
TEST(block_reader, reposition_to_the_window_end_is_outside_the_window) {
  const Bytes bytes = counting(700);
  Reader r(bytes);
  readByte(r.state);
  const int seeks = r.file.seeks;
  EXPECT_EQ(repositionTo(r.state, 512), 0);
  EXPECT_EQ(r.file.seeks, seeks + 1);
  EXPECT_EQ(r.state.windowFill, 0);
  EXPECT_EQ(r.state.windowOffset, 512);
  EXPECT_EQ(readByte(r.state), bytes[512]);
}

// A full window placed at `offset` without reading it.
void placeWindow(Reader& r, int32_t offset) {
  // The four fields must agree: with windowLeft equal to windowFill and the cursor at the start,
  // the position is exactly `offset`.
  r.state.windowOffset = offset;
  r.state.windowFill = 512;
  r.state.windowLeft = 512;
  r.state.cursor = r.state.window;
}

TEST(block_reader, window_ends_are_32_bit_offsets) {
  Reader below(counting(10));
  placeWindow(below, 0x7FFFFDFF);  // ends at 0x7FFFFFFF
  const int seeks = below.file.seeks;
  EXPECT_EQ(repositionTo(below.state, 0x7FFFFFFE), 0);
  EXPECT_EQ(below.file.seeks, seeks);
  EXPECT_EQ(below.state.cursor, below.state.window + 511);
  EXPECT_EQ(currentPosition(below.state), 0x7FFFFFFE);

  // An end past 2^31 - 1 wraps: no target lies inside, and the host file
  // is positioned even for the window's own first byte.
  Reader wrapped(counting(10));
  // The host now refuses the seek, so the -1 proves that it was asked; a target found in the
  // window would have returned 0. The end here is 0x7FFFFE00 + 512 = 0x80000000, one more than a
  // signed 32-bit offset can hold.
  wrapped.file.failSeeksPastData = true;
  placeWindow(wrapped, 0x7FFFFE00);
  EXPECT_EQ(repositionTo(wrapped.state, 0x7FFFFE00), -1);  // beyond the 10 bytes
  EXPECT_EQ(wrapped.file.calls.back(), (FileCall{'s', 0x7FFFFE00, 0}));
  EXPECT_EQ(wrapped.state.windowFill, 0);
}

// After the header the position is 513, and two back is 511, just before the window that starts at
// 512. That costs one seek, the case in which the grid walk has to read a cell's header again.
TEST(block_reader, stepping_back_over_a_header_that_began_in_the_previous_window) {
  Bytes bytes = counting(1024);
  bytes[511] = 50;  // type byte, the last of the first window
  bytes[512] = 3;   // length byte, the first of the second
  Reader r(bytes);
  for (int i = 0; i < 511; ++i) readByte(r.state);
  readRecordHeader(r.state);
  ASSERT_EQ(r.state.recordType, 50);
  ASSERT_EQ(r.state.headerSize, 2);
  const int seeks = r.file.seeks;
  EXPECT_EQ(repositionBy(r.state, -r.state.headerSize), 0);
  EXPECT_EQ(r.file.seeks, seeks + 1);
  EXPECT_EQ(readByte(r.state), 50);
  EXPECT_EQ(currentPosition(r.state), 512);
}

// The target is kept even though the seek failed, so the next read seeks there again and gets the
// right byte.
TEST(block_reader, failed_seek_in_reposition_is_reported_and_retried) {
  const Bytes bytes = counting(2000);
  Reader r(bytes);
  r.file.failSeekAt = 1;
  EXPECT_EQ(repositionTo(r.state, 1500), -1);
  EXPECT_EQ(currentPosition(r.state), 1500);
  EXPECT_EQ(readByte(r.state), bytes[1500]);
}

// Two reads past the 10 bytes leave the window empty, so even offset 3, which it held before,
// needs the host again.
TEST(block_reader, reposition_at_the_end_of_the_file_always_seeks) {
  const Bytes bytes = counting(10);
  Reader r(bytes);
  for (int i = 0; i < 12; ++i) readByte(r.state);
  ASSERT_EQ(r.state.windowFill, 0);
  const int seeks = r.file.seeks;
  EXPECT_EQ(repositionTo(r.state, 3), 0);
  EXPECT_EQ(r.file.seeks, seeks + 1);
  EXPECT_EQ(readByte(r.state), bytes[3]);
}

// One byte has been read since the refill, so stepping back lands exactly on the window's first
// byte and needs no host call.
TEST(block_reader, unread_after_a_refill_returns_to_the_window_start) {
  const Bytes bytes = counting(600);
  Reader r(bytes);
  for (int i = 0; i < 512; ++i) readByte(r.state);
  EXPECT_EQ(readByte(r.state), bytes[512]);
  unreadByte(r.state);
  EXPECT_EQ(r.state.cursor, r.state.window);
  EXPECT_EQ(r.state.windowLeft, r.state.windowFill);
  EXPECT_EQ(currentPosition(r.state), 512);
  EXPECT_EQ(readByte(r.state), bytes[512]);
}

TEST(block_reader, endless_reads_past_the_end_never_reach_stale_window_bytes) {
  const Bytes bytes = counting(100);
  Reader r(bytes);
  r.file.logCalls = false;
  for (int i = 0; i < 100; ++i) readByte(r.state);
  // 70000 is more than 16 bits can count, so a 16-bit counter that moved with every read would
  // wrap within this loop.
  for (int i = 0; i < 70000; ++i) ASSERT_EQ(readByte(r.state), kEndOfFile) << i;
  EXPECT_EQ(currentPosition(r.state), 100 + 70000);
}

}  // namespace
