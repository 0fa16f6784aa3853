// Opening a file (the format name, the refusals, the directory) and loading
// a sheet's layout (widths, formats, the secondary byte, the limits).
#include <gtest/gtest.h>

#include <cstring>

#include "input/block_reader.h"
#include "supercalc/sheet_layout.h"
#include "support/read_sizes.h"
#include "support/recording_host.h"

namespace {

using namespace sc5build;
using namespace sc5test;

// Builds small workbooks in memory, opens them through RecordingHost and checks the return code
// and the FilterState left in host.proc. Opening also loads the layout of sheet 0, so most layout
// tests only open a file and look at the state; two call sc5::loadSheetLayout themselves to reach
// other sheets. Refusal cases use images put together by hand from the 12 signature bytes, the
// others use singleSheet or build. Tests that copy GetParam() into the host's readSize repeat the
// same checks for each entry of kReadSizes.
Bytes signatureOnly() {
  const char text[] = "SuperCalc90b";
  return Bytes(text, text + 12);
}

// Puts the records straight after the signature in the order given, with no directory added, so a
// case can leave out, misplace or misshape a record the open depends on.
Bytes withRecords(const std::vector<Record>& records) {
  Bytes bytes = signatureOnly();
  const Bytes tail = encode(records);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// A type 33 record whose body is all zeros. Only its length matters to the refusals: one sheet
// takes four bytes.
Record directoryOf(size_t length) { return Record{33, Bytes(length, 0)}; }

class open : public ReadSizes {};
// A TEST_P body runs only for suites instantiated like this, so each of the two fixture classes
// needs its own line.
INSTANTIATE_TEST_SUITE_P(read_sizes, open, kReadSizes);

class sheet_layout : public ReadSizes {};
INSTANTIATE_TEST_SUITE_P(read_sizes, sheet_layout, kReadSizes);

TEST_P(open, fills_the_open_record_first_also_for_a_refused_file) {
  for (const bool good : {true, false}) {
    SCOPED_TRACE(good);
    RecordingHost host(good ? singleSheet({}) : Bytes{'x'});
    host.file.readSize = GetParam();
    OpenInfoRecord info;
    // The 0xAA fill tells written bytes from untouched ones: hostField must still hold it after
    // the open, while the bytes from 4 on must have been replaced.
    std::memset(&info, 0xAA, sizeof info);
    EXPECT_EQ(host.open(&info), good ? FxOk : FxNotSuperCalc5);
    EXPECT_EQ(info.hostField[0], 0xAA);
    // Reading by raw offset pins the places a host sees, whatever the struct's fields are called.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&info);
    EXPECT_EQ(bytes[4], 0x00);
    EXPECT_EQ(bytes[5], 0x01);
    EXPECT_EQ(bytes[6], 0x01);
    EXPECT_EQ(bytes[7], 0x00);
    // Twelve bytes take in the terminating zero after the eleven characters.
    EXPECT_EQ(std::memcmp(info.formatName, "SuperCalc 5", 12), 0);
  }
  RecordingHost host(singleSheet({}));
  host.file.readSize = GetParam();
  // A null record pointer is accepted and the file still opens.
  EXPECT_EQ(host.open(nullptr), FxOk);
}

TEST_P(open, refusals) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes lowerCase = singleSheet({});
  lowerCase[0] = 's';
  Bytes lastByte = singleSheet({});
  Bytes eleven = signatureOnly();
  eleven.pop_back();
  lastByte[11] = 'c';
  // Signature cases come first, then the record order, then the directory's length. 6 is not a
  // multiple of four, and 1024 would be 256 sheets, one more than the 255 (1020 bytes) that the
  // test further down accepts.
  const Case cases[] = {
      {"empty file", {}},
      {"signature case", lowerCase},
      {"signature last byte", lastByte},
      {"eleven bytes", eleven},
      {"signature only", signatureOnly()},
      {"first record not dimensions", withRecords({sheetEnd(), dimensions(1, 1), directoryOf(4)})},
      {"dimensions of 5 bytes", withRecords({Record{2, {1, 0, 1, 0, 0}}, directoryOf(4)})},
      {"no directory", withRecords({dimensions(10, 10), row(0), sheetEnd()})},
      {"directory length 0", withRecords({dimensions(10, 10), directoryOf(0)})},
      {"directory length 6", withRecords({dimensions(10, 10), directoryOf(6)})},
      {"directory length 1024", withRecords({dimensions(10, 10), directoryOf(1024)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingHost host(c.bytes);
    host.file.readSize = GetParam();
    EXPECT_EQ(host.open(), FxNotSuperCalc5);
    // A refused file must deliver nothing to the host.
    EXPECT_TRUE(host.log.empty());
  }
}

TEST_P(open, reads_dimensions_and_directory) {
  struct Case {
    const char* what;
    uint16_t rows, columns;
    int16_t lastRow;
    uint16_t lastColumn;
  };
  // The last index is the count less one, but a count of 0 stays 0. Rows are taken as signed, so
  // 0x8000 is kept as -32768 and not lowered to 32767. Columns are unsigned and capped: 300 and
  // 0xFFFF both give 255.
  const Case cases[] = {
      {"100 by 26", 100, 26, 99, 25},
      {"0 by 0", 0, 0, 0, 0},
      {"1 by 1", 1, 1, 0, 0},
      {"0x8000 rows", 0x8000, 256, -32768, 255},
      {"300 columns stop at IV", 20, 300, 19, 255},
      {"0xFFFF columns", 20, 0xFFFF, 19, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingHost host(singleSheet({}, c.rows, c.columns));
    host.file.readSize = GetParam();
    ASSERT_EQ(host.open(), FxOk);
    const FilterState& s = host.proc->state;
    EXPECT_EQ(s.fileLastRow, c.lastRow);
    EXPECT_EQ(s.fileLastColumn, c.lastColumn);
    // The sheet has no dimensions record of its own, so its limits equal the file's.
    EXPECT_EQ(s.lastRow, c.lastRow);
    EXPECT_EQ(s.lastColumn, c.lastColumn);
    EXPECT_EQ(s.lastSheet, 0);
    // No row has been met yet; -1 keeps this apart from row 0.
    EXPECT_EQ(s.recordRow, -1);
    EXPECT_EQ(s.sheetIndex, 0);
    EXPECT_EQ(s.loadedSheet, 0);
  }
}

TEST_P(open, passes_over_records_before_the_directory_and_accepts_255_sheets) {
  FilePlan plan;
  // Each known type here would change the state if it were read: the second dimensions record
  // would make the last row 2, and the defaults record a width of 20.
  plan.global = {dimensions(3, 3), sheetDefaults(20, 1, 0x02), row(4), Record{200, Bytes(300, 7)}};
  for (int i = 0; i < 255; ++i) plan.sheets.push_back(Sheet{{}, {row(static_cast<uint16_t>(i))}});
  RecordingHost host(build(plan));
  host.file.readSize = GetParam();
  ASSERT_EQ(host.open(), FxOk);
  const FilterState& s = host.proc->state;
  EXPECT_EQ(s.lastSheet, 254);
  EXPECT_EQ(s.fileLastRow, 99);  // the records between are not interpreted
  EXPECT_EQ(s.defaultWidth, 9);
  // Sheet 0's cells begin at its first RowRecord, which is where reading resumes.
  const Bytes& bytes = host.file.data;
  EXPECT_EQ(bytes[static_cast<size_t>(s.resumeOffset)], 17);
  EXPECT_EQ(static_cast<uint32_t>(s.resumeOffset), s.sheetOffsets[0]);
  EXPECT_EQ(s.sheetOffsets[254] + 6, bytes.size());  // row(4 bytes) + end(2 bytes)
  // Loading the layout reads ahead to find where the cells begin, so the position must be put back
  // at that row record.
  EXPECT_EQ(sc5::currentPosition(s), s.resumeOffset);
}

// Loads the layout of sheet 0 made of `layout` and returns the state.
struct Loaded {
  RecordingHost host;
  // Declared after host because members are initialised in declaration order and this one refers
  // into host.proc.
  const FilterState& state;
  explicit Loaded(std::vector<Record> layout, std::vector<Record> cells = {row(0)})
      : host(singleSheet(std::move(cells), 100, 26, std::move(layout))), state(host.proc->state) {
    EXPECT_EQ(host.open(), FxOk);
  }
};

TEST_P(sheet_layout, widths_from_codes_defaults_and_limits) {
  // Order matters: the defaults record replaces the widths of the three columns before it. Code 0
  // for column 3 then means the default in force, 12 and not 9. Columns 255 and 0xFFFF are past
  // the last one a column record may set.
  Loaded l({columnFormat(0, 0), columnFormat(1, 0xFF), columnFormat(2, 30), sheetDefaults(12, 2, 0),
            columnFormat(3, 0), columnFormat(254, 40), columnFormat(255, 41),
            columnFormat(0xFFFF, 42)});
  const FilterState& s = l.state;
  EXPECT_EQ(s.defaultWidth, 12);
  // The defaults record set every width; only the later column records count.
  EXPECT_EQ(s.columnWidths[0], 12);
  EXPECT_EQ(s.columnWidths[1], 12);
  EXPECT_EQ(s.columnWidths[2], 12);
  EXPECT_EQ(s.columnWidths[3], 12);
  EXPECT_EQ(s.columnWidths[254], 40);
  EXPECT_EQ(s.columnWidths[255], 12);

  // With no defaults record the column codes show on their own: 0 gives the built-in 9, 0xFF gives
  // 1, and 30 is taken as it is.
  Loaded before({columnFormat(0, 0), columnFormat(1, 0xFF), columnFormat(2, 30)});
  EXPECT_EQ(before.state.columnWidths[0], 9);
  EXPECT_EQ(before.state.columnWidths[1], 1);
  EXPECT_EQ(before.state.columnWidths[2], 30);
  EXPECT_EQ(before.state.columnWidths[3], 9);

  // The same two codes hold for the default width itself.
  Loaded codes({sheetDefaults(0xFF, 2, 0)});
  EXPECT_EQ(codes.state.defaultWidth, 1);
  Loaded zero({sheetDefaults(0, 2, 0)});
  EXPECT_EQ(zero.state.defaultWidth, 9);
}

TEST_P(sheet_layout, defaults_keep_column_formats_and_decode_by_form) {
  // A later defaults record overwrites the column's width, 10 to 11, but leaves its format 0x02.
  Loaded l({columnFormat(4, 10, 0x02), sheetDefaults(11, 1, 0x05)});
  EXPECT_EQ(l.state.columnKinds[4], 0x02);
  EXPECT_EQ(l.state.columnWidths[4], 11);
  EXPECT_EQ(l.state.sheetKind, 0x05);
  // The second argument selects how the third is read: with 1 it becomes the kind unchanged, with
  // 0x80 the code 0x23 turns into kind 0x87 and detail 0x53, and with 7 both stay 0.
  Loaded code({sheetDefaults(11, 0x80, 0x23)});
  EXPECT_EQ(code.state.sheetKind, 0x87);
  EXPECT_EQ(code.state.sheetDetail, 0x53);
  Loaded none({sheetDefaults(11, 7, 0x23)});
  EXPECT_EQ(none.state.sheetKind, 0);
  EXPECT_EQ(none.state.sheetDetail, 0);
}

TEST_P(sheet_layout, one_secondary_byte_per_run) {
  struct Case {
    const char* what;
    std::vector<Record> layout;
    uint8_t sheetKind;
  };
  // The secondary byte is carried from record to record until a defaults record uses it. Its low
  // bits become the high digit of the kind: 0x0B ends in binary 11, so 0x02 becomes 0x32, while
  // 0x09 gives 0x12 and 0x0A gives 0x22. The 8 in each of them does not show in the result.
  const Case cases[] = {
      {"options alone", {sheetOptions(0x0B), sheetDefaults(9, 1, 0x02)}, 0x32},
      {"a 4-byte column record resets it",
       {sheetOptions(0x0B), columnFormat(1, 9, 0x02), sheetDefaults(9, 1, 0x02)},
       0x02},
      {"a 3-byte column record leaves it",
       {sheetOptions(0x0B), columnFormat(1, 9), sheetDefaults(9, 1, 0x02)},
       0x32},
      {"a 5-byte column record sets it",
       {columnFormat(1, 9, 0x02, 0x09), sheetDefaults(9, 1, 0x02)},
       0x12},
      {"an ignored column still sets it",
       {columnFormat(300, 9, 0x02, 0x0A), sheetDefaults(9, 1, 0x02)},
       0x22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded l(c.layout);
    EXPECT_EQ(l.state.sheetKind, c.sheetKind);
  }
}

TEST_P(sheet_layout, columns_beyond_254_keep_the_defaults) {
  Loaded l({columnFormat(254, 5, 0x03), columnFormat(255, 6, 0x03), columnFormat(0xFFFF, 7, 0x03)});
  EXPECT_EQ(l.state.columnKinds[254], 0x03);
  EXPECT_EQ(l.state.columnKinds[255], 0);
  EXPECT_EQ(l.state.columnWidths[255], 9);
  // This is the element that column 0xFFFF would hit if its number were cut to one byte.
  EXPECT_EQ(l.state.columnKinds[0xFF], 0);
}

TEST_P(sheet_layout, records_of_the_wrong_length_are_passed_over_whole) {
  // Each record is one byte off a length the loader accepts. If read, options7 alone would turn
  // the final kind into 0x32, and dimensions5 alone would make the last row 4.
  Record defaults41 = sheetDefaults(20, 1, 0x05);
  defaults41.body.pop_back();
  Record dimensions5 = dimensions(5, 5);
  dimensions5.body.push_back(0);
  Record options7 = sheetOptions(0x0B);
  options7.body.push_back(0);
  Loaded l({defaults41, dimensions5, options7, Record{16, {1, 0}}, Record{16, {1, 0, 5, 2, 0, 0}},
            sheetDefaults(9, 1, 0x02)});
  EXPECT_EQ(l.state.sheetKind, 0x02);  // secondary still 0
  EXPECT_EQ(l.state.lastRow, 99);
  EXPECT_EQ(l.state.columnWidths[1], 9);
  // The reading position stands at the RowRecord after all of them.
  EXPECT_EQ(l.host.file.data[static_cast<size_t>(l.state.resumeOffset)], 17);
}

TEST_P(sheet_layout, sheet_dimensions_hold_for_that_sheet_only) {
  FilePlan plan;
  plan.rows = 50;
  plan.columns = 10;
  plan.sheets = {Sheet{{}, {}}, Sheet{{dimensions(7, 400)}, {}}, Sheet{{}, {}}};
  RecordingHost host(build(plan));
  host.file.readSize = GetParam();
  ASSERT_EQ(host.open(), FxOk);
  FilterState& s = host.proc->state;
  // The middle sheet's 7 rows and 400 columns give 6 and the cap 255; the third sheet must return
  // to the file's 49 and 9.
  const int16_t expectedRows[] = {49, 6, 49};
  const uint16_t expectedColumns[] = {9, 255, 9};
  for (int16_t sheet = 0; sheet < 3; ++sheet) {
    SCOPED_TRACE(sheet);
    sc5::loadSheetLayout(s, sheet);
    EXPECT_EQ(s.lastRow, expectedRows[sheet]);
    EXPECT_EQ(s.lastColumn, expectedColumns[sheet]);
    // The sheets have no cells, so loading stops at the sheet's end record, type 37, without
    // stepping past it.
    EXPECT_EQ(host.file.data[static_cast<size_t>(sc5::currentPosition(s))], 37);
  }
}

TEST_P(sheet_layout, sheet_beyond_the_file_or_the_directory_gets_the_defaults) {
  FilePlan plan;
  plan.sheets = {Sheet{{sheetDefaults(20, 1, 0x05)}, {row(0)}}};
  Bytes bytes = build(plan);
  RecordingHost host(bytes);
  host.file.readSize = GetParam();
  ASSERT_EQ(host.open(), FxOk);
  FilterState& s = host.proc->state;
  s.recordRow = 12;

  // Moves the sheet past the end of the data after a good open, so the reload has to drop the
  // width 20 it loaded earlier and report the end as type -1.
  s.sheetOffsets[0] = static_cast<uint32_t>(bytes.size() + 100);
  sc5::loadSheetLayout(s, 0);
  EXPECT_EQ(s.defaultWidth, 9);
  EXPECT_EQ(s.recordType, -1);
  EXPECT_EQ(s.recordRow, 12);  // the reload leaves the walk's row count alone

  const int seeks = host.file.seeks;
  const int reads = host.file.reads;
  // A width set by hand shows that the defaults are restored even when there is no sheet to read.
  s.columnWidths[3] = 44;
  // One past the last sheet, a negative index and the largest int16_t. The unchanged counters show
  // that the index is turned down before the host is asked for anything.
  for (const int16_t sheet : {int16_t{1}, int16_t{-1}, int16_t{32767}}) {
    SCOPED_TRACE(sheet);
    sc5::loadSheetLayout(s, sheet);
    EXPECT_EQ(s.columnWidths[3], 9);
    EXPECT_EQ(host.file.seeks, seeks);
    EXPECT_EQ(host.file.reads, reads);
  }
}

TEST_P(sheet_layout, layout_that_begins_with_a_row_or_ends_at_the_file_end) {
  // With no layout records the first record is already the row; it ends the layout and must stay
  // unread for the cell walk.
  Loaded l({}, {row(0)});
  EXPECT_EQ(l.state.recordType, 17);
  EXPECT_EQ(l.state.defaultWidth, 9);
  EXPECT_EQ(l.host.file.data[static_cast<size_t>(l.state.resumeOffset)], 17);

  FilePlan plan;
  // The false leaves the sheet without its end record, so the file stops right after the defaults.
  // Their width 20 must survive running into the end.
  plan.sheets = {Sheet{{sheetDefaults(20, 1, 0x05)}, {}, false}};
  RecordingHost host(build(plan));
  host.file.readSize = GetParam();
  ASSERT_EQ(host.open(), FxOk);
  EXPECT_EQ(host.proc->state.recordType, -1);
  EXPECT_EQ(host.proc->state.defaultWidth, 20);
}

}  // namespace
