// The cell reader: labels, the second text form and value cells of every
// type, text pieces of at most 128 bytes, and the bounds of the body loops.
#include "supercalc/cell_reader.h"

#include <gtest/gtest.h>

#include "input/block_reader.h"
#include "support/read_sizes.h"
#include "support/recording_host.h"

namespace {

using namespace sc5build;
using namespace sc5test;

// The cell lines delivered for a one-cell sheet (A1 holding `cell`).
std::vector<std::string> cellsOf(uint32_t readSize, const Record& cell,
                                 std::vector<Record> layout = {}) {
  // The sheet is one row by one column, so the lines kept below come from `cell`; row(0) has to
  // stand before it in the stream.
  RecordingHost host(singleSheet({row(0), cell}, 1, 1, std::move(layout)));
  // Both settings go in before readAll, which fills host.log with the delivered lines.
  host.file.readSize = readSize;
  host.logBreaks = false;
  host.readAll();
  std::vector<std::string> cells;
  // rfind(prefix, 0) == 0 is a starts-with test: the search may match at position 0 and nowhere
  // else. Lines with other openings, such as the closing "Break 2 0", are dropped, so the expected
  // lists hold cell lines and nothing more.
  for (const std::string& line : host.log)
    if (line.rfind("Text", 0) == 0 || line.rfind("More", 0) == 0 || line.rfind("Number", 0) == 0 ||
        line.rfind("Special", 0) == 0 || line.rfind("Empty", 0) == 0)
      cells.push_back(line);
  return cells;
}

std::string repeat(char c, size_t n) { return std::string(n, c); }

// The letter tells the position, modulo 26: index 128 is 'y' because 128 % 26 is 24. A piece that
// starts one byte early or late therefore differs from the expected one, which a run of one letter
// would not show.
std::string alphabet(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

// Bytes not listed stay 0, since the array is value-initialised. The last index used here, 9,
// holds the value type, so an eight-byte list gives a plain number of type 0. The list must not be
// longer than ValueBytes.
ValueBytes valueOf(std::initializer_list<uint8_t> bytes) {
  ValueBytes value{};
  size_t i = 0;
  for (const uint8_t b : bytes) value[i++] = b;
  return value;
}

// One row of a test table: `what` names the row in a failure message, and `expected` holds the
// lines in the order they are delivered, one for each text piece.
struct Case {
  const char* what;
  Record cell;
  std::vector<std::string> expected;
};

// GetParam() is the read size handed to host.file, so the cell tests run again for each value in
// kReadSizes and must give the same lines however the file's bytes are split between reads.
class cell_reader : public ReadSizes {};
INSTANTIATE_TEST_SUITE_P(read_sizes, cell_reader, kReadSizes);

TEST_P(cell_reader, labels) {
  const std::string long300 = alphabet(300);
  // Dropping the last byte takes away the terminating 0, so the text has to end with the record's
  // body instead.
  Bytes unterminated = labelBody("abc");
  unterminated.pop_back();
  // The form byte outranks the prefix: an apostrophe alone gives alignment 11, but with form byte
  // 0x10 it gives 2. The long label is cut to 254 characters before it is split, so its pieces are
  // 128 and 126 long. At exactly 128 the single piece already says more=0, and no empty piece
  // follows; at 129 the second piece holds one character.
  const Case cases[] = {
      {"prefix 0 is empty", cellAt(0, labelBody("ignored", '\0')), {"Text align=1 more=0 ''"}},
      {"plain", cellAt(0, labelBody("Total")), {"Text align=1 more=0 'Total'"}},
      {"apostrophe repeats", cellAt(0, labelBody("-", '\'')), {"Text align=11 more=0 '-'"}},
      {"apostrophe with right alignment",
       cellAt(0, labelBody("x", '\'', {0x10})),
       {"Text align=2 more=0 'x'"}},
      {"centred by the byte form",
       cellAt(0, labelBody("x", '"', {0x18})),
       {"Text align=3 more=0 'x'"}},
      {"no terminating 0", nextCell(unterminated), {"Text align=1 more=0 'abc'"}},
      {"300 characters cut at 254",
       cellAt(0, labelBody(long300)),
       {"Text align=1 more=1 '" + long300.substr(0, 128) + "'",
        "More more=0 '" + long300.substr(128, 126) + "'"}},
      {"exactly 128",
       cellAt(0, labelBody(repeat('x', 128))),
       {"Text align=1 more=0 '" + repeat('x', 128) + "'"}},
      {"129",
       cellAt(0, labelBody(repeat('y', 129))),
       {"Text align=1 more=1 '" + repeat('y', 128) + "'", "More more=0 'y'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectLog(cellsOf(GetParam(), c.cell), c.expected);
  }
}

TEST_P(cell_reader, second_text_form) {
  const std::string long300 = alphabet(300);
  // This form defaults to alignment 2, where a label with a quote prefix has 1. Its limit is also
  // one character higher than a label's: 255, delivered as 128 and 127.
  const Case cases[] = {
      {"grave accent is a period",
       cellAt(0, secondTextBody("1`5.2")),
       {"Text align=2 more=0 '1.5.2'"}},
      {"number alignment code 2 is left",
       cellAt(0, secondTextBody("7", {0x80})),
       {"Text align=1 more=0 '7'"}},
      {"300 characters cut at 255",
       cellAt(0, secondTextBody(long300)),
       {"Text align=2 more=1 '" + long300.substr(0, 128) + "'",
        "More more=0 '" + long300.substr(128, 127) + "'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectLog(cellsOf(GetParam(), c.cell), c.expected);
  }
}

TEST_P(cell_reader, value_types) {
  // The first eight bytes are a little-endian double. With 7F F0 on top the exponent is all ones
  // and the cell is Special, its bytes passed on unchanged; with 7F E0 it is still a Number,
  // 2^1023. Errors 8 and 22 deliver a zero value whatever the bytes hold, as the three 9s show.
  // Type 4 takes its text from byte 0, up to nine characters, while type 1 with a first byte of 2
  // starts at byte 1.
  const Case cases[] = {
      {"number", cellAt(0, numberBody(1.5)), {"Number 1.5 kind=0 flags=0x0 param=0x0 align=2"}},
      {"number with code form 2 decimals",
       cellAt(0, numberBody(-2.25, {0x02, 0x10})),
       {"Number -2.25 kind=4 flags=0x0 param=0x2 align=2"}},
      {"infinity",
       cellAt(0, valueBody(valueOf({0, 0, 0, 0, 0, 0, 0xF0, 0x7F}))),
       {"Special 10 align=2 display=0/0/0 value=000000000000f07f"}},
      {"not-a-number",
       cellAt(0, valueBody(valueOf({1, 0, 0, 0, 0, 0, 0xF0, 0xFF}), {0x04})),
       {"Special 10 align=2 display=0/0/0 value=010000000000f0ff"}},
      {"exponent one below all ones",
       cellAt(0, valueBody(valueOf({0, 0, 0, 0, 0, 0, 0xE0, 0x7F}))),
       {"Number 8.9884656743115795e+307 kind=0 flags=0x0 param=0x0 align=2"}},
      {"date takes the date class",
       cellAt(0, dateBody(36526, {0x01})),
       {"Number 36526 kind=6 flags=0x214100 param=0x688 align=2"}},
      {"date with sub-code 2",
       cellAt(0, dateBody(5, {0x73, 0x10})),
       {"Number 5 kind=6 flags=0x202200 param=0x50 align=2"}},
      {"error 8",
       cellAt(0, valueBody(valueOf({9, 9, 9, 0, 0, 0, 0, 0, 0, 8}))),
       {"Special 10 align=2 display=0/0/0 value=0000000000000000"}},
      {"error 22",
       cellAt(0, valueBody(valueOf({0, 0, 0, 0, 0, 0, 0, 0, 0, 22}), {0x80})),
       {"Special 10 align=1 display=0/0/0 value=0000000000000000"}},
      {"value type 3 is an empty text",
       cellAt(0, valueBody(valueOf({'a', 'b', 0, 0, 0, 0, 0, 0, 0, 3}))),
       {"Text align=0 more=0 ''"}},
      {"value type 255 is an empty text",
       cellAt(0, valueBody(valueOf({'a', 0, 0, 0, 0, 0, 0, 0, 0, 255}))),
       {"Text align=0 more=0 ''"}},
      {"type 4 nine characters",
       cellAt(0, valueBody(valueOf({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 4}))),
       {"Text align=1 more=0 'abcdefghi'"}},
      {"type 4 ends at 0",
       cellAt(0, valueBody(valueOf({'a', 'b', 0, 'd', 0, 0, 0, 0, 0, 4}))),
       {"Text align=1 more=0 'ab'"}},
      {"type 1 eight characters",
       cellAt(0, valueBody(valueOf({2, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 1}))),
       {"Text align=1 more=0 'abcdefgh'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectLog(cellsOf(GetParam(), c.cell), c.expected);
  }
}

TEST_P(cell_reader, long_text_in_the_value_bytes) {
  // A first byte of 1 with type 1 is the long form: bytes 1 to 5 start the text and byte 7 is the
  // count for the tail after the value. The 'x' in byte 6 and the 'y' in byte 8 must not show up
  // in the text.
  const ValueBytes head = valueOf({1, 'H', 'e', 'l', 'l', 'o', 'x', 3, 'y', 1});
  ValueBytes noTail = head;
  noTail[7] = 0;
  // The 0 in byte 3 comes before the end of the head, so neither the 'Z's after it nor the tail
  // "qr" may be added, although the count is 2.
  ValueBytes shortHead = valueOf({1, 'H', 'i', 0, 'Z', 'Z', 0, 2, 0, 1});
  // A body without a tail is 14 bytes, so three tail bytes make 17 and one makes 15. In the
  // 15-byte case the count still says 3, but the text takes just the one byte the body has.
  const Case cases[] = {
      {"count 0: value bytes 1 to 5",
       cellAt(0, valueBody(noTail)),
       {"Text align=1 more=0 'Hello'"}},
      {"body of 17 bytes",
       cellAt(0, valueBody(head, {}, {'a', 'b', 'c'})),
       {"Text align=1 more=0 'Helloabc'"}},
      {"body of 15 bytes", cellAt(0, valueBody(head, {}, {'a'})), {"Text align=1 more=0 'Helloa'"}},
      {"a 0 among the head ends the text",
       cellAt(0, valueBody(shortHead, {}, {'q', 'r'})),
       {"Text align=1 more=0 'Hi'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectLog(cellsOf(GetParam(), c.cell), c.expected);
  }
}

TEST_P(cell_reader, earlier_text_never_leaks_into_a_short_long_form_head) {
  // A long label fills cellText; the next cell's long form stops at its 0.
  RecordingHost host(
      singleSheet({row(0), cellAt(0, labelBody("ABCDEFGHIJ")),
                   nextCell(valueBody(valueOf({1, 'x', 0, 0, 0, 0, 0, 2, 0, 1}), {}, {'y', 'z'})),
                   nextCell(numberBody(3))},
                  1, 3));
  host.file.readSize = GetParam();
  host.logBreaks = false;
  host.readAll();
  // The last log line is the closing break, so the second and third cells are at 3 and 2 from the
  // end. The label is longer than the head, so leftovers would appear behind 'x'. The number after
  // it shows that the unused tail "yz" was still passed over.
  EXPECT_EQ(host.log[host.log.size() - 3], "Text align=1 more=0 'x'");
  EXPECT_EQ(host.log[host.log.size() - 2], "Number 3 kind=0 flags=0x0 param=0x0 align=2");
}

TEST_P(cell_reader, position_after_a_cell_is_the_next_record) {
  // A body longer than what the path reads is skipped; one shorter leaves
  // the reads running into the next record.
  Bytes padded = numberBody(4);
  // The extra bytes are part of the record's body, so its length covers them. Read as a header,
  // 0xEE would derail the cells that follow.
  padded.insert(padded.end(), 20, 0xEE);
  Bytes label = labelBody("ab");
  // These come after the label's terminating 0, so they must be skipped and not joined to "ab".
  label.insert(label.end(), 5, 'Z');
  const std::vector<Record> cells = {row(0), cellAt(0, padded), nextCell(label),
                                     nextCell(numberBody(5))};
  RecordingHost host(singleSheet(cells, 1, 3));
  host.file.readSize = GetParam();
  host.logBreaks = false;
  host.readAll();
  // Three cell lines and the closing break; whatever was logged before them is not compared.
  const std::vector<std::string> tail(host.log.end() - 4, host.log.end());
  expectLog(tail, {"Number 4 kind=0 flags=0x0 param=0x0 align=2", "Text align=1 more=0 'ab'",
                   "Number 5 kind=0 flags=0x0 param=0x0 align=2", "Break 2 0"});
}

// Opens a sheet whose cell stream is row(0) then `second`, and stands at `second`.
void standAtSecondRecord(RecordingHost& host) {
  // ASSERT_EQ can stand only in a function returning void, so callers fetch the state from
  // host.proc themselves.
  ASSERT_EQ(host.open(), FxOk);
  FilterState& s = host.proc->state;
  // The header must be read first: it sets recordLength, which the next call uses to step over the
  // row's body.
  sc5::readRecordHeader(s);
  sc5::repositionBy(s, s.recordLength);
}

TEST_P(cell_reader, a_record_that_is_not_a_cell_is_an_empty_cell_and_is_put_back) {
  RecordingHost host(singleSheet({row(0), row(1)}));
  host.file.readSize = GetParam();
  standAtSecondRecord(host);
  FilterState& s = host.proc->state;
  // Taken before readCell, so the position compared includes the header bytes. If they were not
  // put back, the row record would be lost to whoever reads next.
  const int32_t at = sc5::currentPosition(s);
  sc5::readCell(*host.proc);
  EXPECT_EQ(sc5::currentPosition(s), at);
  expectLog(host.log, {"Empty"});
}

TEST_P(cell_reader, cell_at_column_takes_its_column_into_the_header) {
  RecordingHost host(singleSheet({row(0), cellAt(7, numberBody(1))}));
  host.file.readSize = GetParam();
  standAtSecondRecord(host);
  FilterState& s = host.proc->state;
  sc5::readCell(*host.proc);
  EXPECT_EQ(s.recordColumn, 7);
  EXPECT_EQ(s.headerSize, 3);
  // The length counts the body alone: 14 bytes for a number, without the three header bytes.
  EXPECT_EQ(s.recordLength, 14);
}

TEST_P(cell_reader, store_value_flags_an_all_ones_exponent) {
  FilterState state{};
  CellRecord cell{};
  const uint8_t special[] = {0, 0, 0, 0, 0, 0, 0xF0, 0x7F};
  std::copy(std::begin(special), std::end(special), state.valueBytes);
  EXPECT_TRUE(sc5::storeValue(cell, state));
  EXPECT_TRUE(std::equal(std::begin(special), std::end(special), cell.value));
  // The exponent is the low seven bits of byte 7 and the high four of byte 6. Changing F0 to EF
  // lowers it from 2047 to 2046, the largest exponent of a finite number, so the flag must go.
  state.valueBytes[6] = 0xEF;
  EXPECT_FALSE(sc5::storeValue(cell, state));
}

}  // namespace
