// Display attributes: both decoding forms row by row, the secondary nibble,
// inheritance field by field, the alignment codes and the display mapping.
#include "supercalc/attributes.h"

#include <gtest/gtest.h>

namespace {

using namespace sc5;

// Tables of cases drive the attribute functions, from decoding a format byte through inheritance
// to the display fields of a cell record. The expected bytes share one packing: a kind holds the
// class in bits 0-3, the sub-code in bits 4-6 and, in bit 7, whether a decimal count applies; a
// detail holds the count in bits 0-3, the text alignment in bits 4-5 and the number alignment in
// bits 6-7. Where a function takes the state, each case starts from a zeroed one and sets just the
// fields under test, so no case depends on another.
struct DecodeCase {
  const char* what;
  bool codeForm;
  uint8_t format;
  uint8_t secondary;
  uint8_t kind;
  uint8_t detail;
};

// Calls decodePair directly, with no state involved, so a wrong row here points to the decoding
// itself and not to inheritance.
TEST(attributes, decoding_covers_every_table_row) {
  // Two rows traced: byte 0xDA is 1101 1010, so bit 5 is 0 and bits 0-2 give class 2, while bits
  // 6-7 and 3-4 are both 3 and make the detail 0xF0. A secondary of 0xFB counts by its low nibble
  // alone, 11, which is sub-code 3 and turns kind 0x02 into 0x32; code 0x72 already has sub-code 1
  // and keeps it whatever the nibble says.
  const DecodeCase cases[] = {
      // byte form: bit 5 and bits 0-2; detail from bits 6-7 and 3-4
      {"byte 0x00", false, 0x00, 0, 0x00, 0x00},
      {"byte 0x01", false, 0x01, 0, 0x82, 0x02},
      {"byte 0x02", false, 0x02, 0, 0x02, 0x00},
      {"byte 0x03", false, 0x03, 0, 0x03, 0x00},
      {"byte 0x04", false, 0x04, 0, 0x01, 0x00},
      {"byte 0x05", false, 0x05, 0, 0x05, 0x00},
      {"byte 0x06", false, 0x06, 0, 0x01, 0x00},
      {"byte 0x07", false, 0x07, 0, 0x01, 0x00},
      {"byte 0x20", false, 0x20, 0, 0x87, 0x02},
      {"byte 0x21", false, 0x21, 0, 0x87, 0x02},
      {"byte 0x22", false, 0x22, 0, 0x87, 0x02},
      {"byte 0x23", false, 0x23, 0, 0x87, 0x02},
      {"byte 0x24", false, 0x24, 0, 0x87, 0x00},
      {"byte 0x25", false, 0x25, 0, 0x88, 0x00},
      {"byte 0x26", false, 0x26, 0, 0x88, 0x00},
      {"byte 0x27", false, 0x27, 0, 0x89, 0x02},
      {"byte 0xDA alignments", false, 0xDA, 0, 0x02, 0xF0},
      {"byte 0x48 alignments", false, 0x48, 0, 0x00, 0x50},
      // code form: groups 0-6, bit 7 unused
      {"code 0x05", true, 0x05, 0, 0x82, 0x55},
      {"code 0x85", true, 0x85, 0, 0x82, 0x55},
      {"code 0x00", true, 0x00, 0, 0x82, 0x50},
      {"code 0x13", true, 0x13, 0, 0x84, 0x53},
      {"code 0x23", true, 0x23, 0, 0x87, 0x53},
      {"code 0x3F", true, 0x3F, 0, 0x89, 0x5F},
      {"code 0x41", true, 0x41, 0, 0x88, 0x51},
      {"code 0x57", true, 0x57, 0, 0x01, 0x50},
      {"code 0x6A", true, 0x6A, 0, 0x01, 0x50},
      // code form group 7
      {"code 0x70", true, 0x70, 0, 0x06, 0x50},
      {"code 0x71", true, 0x71, 0, 0x01, 0x50},
      {"code 0x72", true, 0x72, 0, 0x1B, 0x50},
      {"code 0x73", true, 0x73, 0, 0x2B, 0x50},
      {"code 0x74", true, 0x74, 0, 0x3B, 0x50},
      {"code 0x75", true, 0x75, 0, 0x01, 0x90},
      {"code 0x76", true, 0x76, 0, 0x01, 0x50},
      {"code 0x77", true, 0x77, 0, 0x6C, 0x50},
      {"code 0x78", true, 0x78, 0, 0x7C, 0x50},
      {"code 0x79", true, 0x79, 0, 0x4B, 0x50},
      {"code 0x7A", true, 0x7A, 0, 0x5B, 0x50},
      {"code 0x7B", true, 0x7B, 0, 0x6C, 0x50},
      {"code 0x7C", true, 0x7C, 0, 0x7C, 0x50},
      {"code 0x7D", true, 0x7D, 0, 0x01, 0x50},
      {"code 0xFF", true, 0xFF, 0, 0x01, 0x50},
      // secondary nibble: 9..13 give sub-codes 1..5 only where the table left 0
      {"code 0x70 sec 0x0A", true, 0x70, 0x0A, 0x26, 0x50},
      {"code 0x72 sec 0x0C", true, 0x72, 0x0C, 0x1B, 0x50},
      {"byte 0x02 sec 0xFB", false, 0x02, 0xFB, 0x32, 0x00},
      {"byte 0x02 sec 0x09", false, 0x02, 0x09, 0x12, 0x00},
      {"byte 0x02 sec 0x0D", false, 0x02, 0x0D, 0x52, 0x00},
      {"byte 0x02 sec 0x08", false, 0x02, 0x08, 0x02, 0x00},
      {"byte 0x02 sec 0x0E", false, 0x02, 0x0E, 0x02, 0x00},
  };
  for (const DecodeCase& c : cases) {
    // The trace adds the row's name to a failure, which would otherwise show only the two bytes
    // that differ.
    SCOPED_TRACE(c.what);
    const AttributePair pair = decodePair(c.codeForm, c.format, c.secondary);
    EXPECT_EQ(pair.kind, c.kind);
    EXPECT_EQ(pair.detail, c.detail);
  }
}

struct Pair {
  uint8_t kind;
  uint8_t detail;
};

// One cell with the three holders it can inherit from, in the order they are asked: row, column,
// sheet. A field of 0 counts as not set and is looked for in the next holder.
struct InheritCase {
  const char* what;
  Pair cell, row, column, sheet;
  uint16_t gridColumn;
  Pair expected;
};

// Fields are filled one at a time, so a result can mix holders. In "fields from different holders"
// the row gives sub-code 3, the column class 7, the cell its text alignment 2 and the sheet number
// alignment 3, which makes 0x37 and 0xE0. A count is taken only from a holder whose bit 7 is set:
// the sheet's 0x02, 0x03 leaves the count at 0. Alignments that nobody sets end as 1 each, the
// 0x50 of the defaults.
TEST(attributes, inheritance_takes_each_field_from_row_column_sheet) {
  const InheritCase cases[] = {
      {"nothing set: defaults", {0, 0}, {0, 0}, {0, 0}, {0, 0}, 3, {0x01, 0x50}},
      {"worked example", {0x80, 0x00}, {0x80, 0x00}, {0x82, 0x03}, {0x82, 0x05}, 3, {0x82, 0x53}},
      {"row wins over column", {0, 0}, {0x03, 0x80}, {0x05, 0xC0}, {0, 0}, 3, {0x03, 0x90}},
      {"fields from different holders",
       {0, 0x20},
       {0x30, 0},
       {0x07, 0},
       {0x02, 0xC0},
       3,
       {0x37, 0xE0}},
      {"cell keeps its own", {0x84, 0xF7}, {0x82, 0x52}, {0, 0}, {0, 0}, 3, {0x84, 0xF7}},
      {"explicit 0 decimals filled", {0x82, 0x50}, {0, 0}, {0, 0}, {0x87, 0x04}, 3, {0x82, 0x54}},
      {"no qualifying count keeps bit",
       {0x82, 0x50},
       {0x80, 0},
       {0, 0},
       {0x02, 0x03},
       3,
       {0x82, 0x50}},
      {"past the tables: no column step",
       {0, 0},
       {0, 0},
       {0x05, 0x80},
       {0x02, 0},
       256,
       {0x02, 0x50}},
  };
  for (const InheritCase& c : cases) {
    SCOPED_TRACE(c.what);
    FilterState state{};
    state.cellKind = c.cell.kind;
    state.cellDetail = c.cell.detail;
    state.rowKind = c.row.kind;
    state.rowDetail = c.row.detail;
    // Every column holds the same pair, so a read past the tables would show.
    for (int i = 0; i < 256; ++i) {
      state.columnKinds[i] = c.column.kind;
      state.columnDetails[i] = c.column.detail;
    }
    state.sheetKind = c.sheet.kind;
    state.sheetDetail = c.sheet.detail;
    // 256 is one past the last column entry, so that case must skip the column and take class 2
    // from the sheet, not class 5.
    state.gridColumn = c.gridColumn;
    // Works in place: the cell's own pair is both the input and the result.
    inheritAttributes(state);
    EXPECT_EQ(state.cellKind, c.expected.kind);
    EXPECT_EQ(state.cellDetail, c.expected.detail);
  }
}

// The number alignment depends on bits 6-7 alone: 2 gives 1, 3 gives 3, and both 0 and 1 give 2.
// The text alignment also looks at the prefix: with an apostrophe, codes 0 and 1 give 11, while 2
// and 3 stand as they are.
TEST(attributes, alignment_codes) {
  struct Case {
    uint8_t detail;
    uint8_t prefix;
    uint16_t text;
    uint16_t number;
  };
  const Case cases[] = {
      {0x00, '"', 1, 2},   {0x10, '"', 1, 2},  {0x10, '\'', 11, 2},
      {0x00, '\'', 11, 2}, {0x20, '\'', 2, 2}, {0x30, '\'', 3, 2},
      {0x80, '"', 1, 1},   {0xC0, '"', 1, 3},  {0x40, 0x22, 1, 2},
  };
  for (const Case& c : cases) {
    // The int conversion prints the detail as a number; the prefix, left as uint8_t, prints as its
    // character.
    SCOPED_TRACE(testing::Message() << std::hex << int{c.detail} << " prefix " << c.prefix);
    FilterState state{};
    state.cellDetail = c.detail;
    EXPECT_EQ(textAlignment(c.prefix, state), c.text);
    EXPECT_EQ(numberAlignment(state), c.number);
  }
}

struct MapCase {
  const char* what;
  uint8_t kind;
  uint8_t detail;
  uint32_t displayKind, flags, param, alignment;
};

// The class picks the display kind and flags, and bit 7 decides whether the count reaches the
// parameter: 0x82 with count 5 gives 5, 0x02 with the same count gives 0. In class 11, sub-codes
// 0, 4, 6 and 7 share one result, as do 0 and 6 in class 12.
TEST(attributes, display_mapping_for_every_class) {
  const MapCase cases[] = {
      {"class 0", 0x00, 0x05, 0, 0, 0, 7},
      {"class 1", 0x81, 0x05, 0, 0, 0, 7},
      {"class 2", 0x82, 0x05, 4, 0, 5, 7},
      {"class 2 no bit", 0x02, 0x05, 4, 0, 0, 7},
      {"class 3", 0x83, 0x02, 3, 0, 2, 7},
      {"class 4", 0x84, 0x03, 3, 0, 3, 7},
      {"class 5", 0x85, 0x03, 0, 0, 0, 1},
      {"class 6", 0x06, 0x00, 0, 0, 0, 1},
      {"class 7", 0x87, 0x03, 1, 9, 3, 7},
      {"class 7 count 0", 0x87, 0x00, 1, 9, 0, 7},
      {"class 8", 0x88, 0x02, 4, 9, 2, 7},
      {"class 9", 0x89, 0x04, 2, 0, 4, 7},
      {"class 10", 0x8A, 0x04, 0, 0, 0, 7},
      {"class 11 sub 0", 0x0B, 0, 6, 0x214100, 0x688, 7},
      {"class 11 sub 1", 0x1B, 0, 6, 0x212200, 0x650, 7},
      {"class 11 sub 2", 0x2B, 0, 6, 0x202200, 0x50, 7},
      {"class 11 sub 3", 0x3B, 0, 6, 0x12200, 0x408, 7},
      {"class 11 sub 4", 0x4B, 0, 6, 0x214100, 0x688, 7},
      {"class 11 sub 5", 0x5B, 0, 6, 0x204100, 0x88, 7},
      {"class 11 sub 6", 0x6B, 0, 6, 0x214100, 0x688, 7},
      {"class 11 sub 7", 0x7B, 0, 6, 0x214100, 0x688, 7},
      {"class 12 sub 6", 0x6C, 0, 7, 0xC0000, 0x1000, 7},
      {"class 12 sub 7", 0x7C, 0, 7, 0xA0000, 0x1000, 7},
      {"class 12 sub 0", 0x0C, 0, 7, 0xC0000, 0x1000, 7},
      {"class 13", 0x8D, 0x02, 0, 0, 0, 7},
      {"class 15", 0x8F, 0x02, 0, 0, 0, 7},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.what);
    FilterState state{};
    state.cellKind = c.kind;
    state.cellDetail = c.detail;
    CellRecord cell{};
    // 7 is a marker that shows whether mapDisplay wrote the field: only classes 5 and 6 replace
    // it, with 1.
    cell.alignment = 7;
    mapDisplay(cell, state);
    EXPECT_EQ(cell.displayKind, c.displayKind);
    EXPECT_EQ(cell.displayFlags, c.flags);
    EXPECT_EQ(cell.displayParam, c.param);
    EXPECT_EQ(cell.alignment, c.alignment);
  }
}

}  // namespace
