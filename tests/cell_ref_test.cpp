// The one reading of columns, references, ranges and sheets that the
// command line, the interactive view and sc5make share: the cases on which
// their three former readings disagreed (case, a third letter, columns past
// IV, rows off the grid, a reversed range), and headings read back.
#include "cell_ref.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(cell_ref, every_heading_reads_back_as_its_column) {
  for (int32_t c = 0; c < sc5host::kGridColumns; ++c) {
    // 0xFFFF is no grid column, so a parse that reports success without storing a result fails the
    // comparison.
    uint16_t back = 0xFFFF;
    ASSERT_TRUE(sc5host::parseColumn(sc5host::columnHeading(c), back)) << c;
    EXPECT_EQ(back, c);
  }
  EXPECT_EQ(sc5host::columnHeading(0), "A");
  EXPECT_EQ(sc5host::columnHeading(25), "Z");
  EXPECT_EQ(sc5host::columnHeading(26), "AA");
  EXPECT_EQ(sc5host::columnHeading(255), "IV");
  // Headings are written past the grid's edge, but parseColumn refuses "IW": 256 - 26 is 230,
  // which is 8 * 26 + 22, hence 'I' and 'W'.
  EXPECT_EQ(sc5host::columnHeading(256), "IW");  // a view's column past the grid
  // The row comes first and both numbers count from 0, so row 699 reads as 700.
  EXPECT_EQ(sc5host::reference(699, 1), "B700");
}

TEST(cell_ref, columns_are_one_or_two_letters_of_either_case_up_to_iv) {
  struct Case {
    const char* text;
    bool valid;
    uint16_t column = 0;
  };
  // The four signs in the last row are the ASCII neighbours of 'A', 'Z', 'a' and 'z', so a letter
  // test that is off by one at either end accepts one of them.
  const Case cases[] = {
      {"A", true, 0},    {"a", true, 0},   {"iv", true, 255}, {"Iv", true, 255},
      {"IV", true, 255}, {"IW", false, 0}, {"ZZ", false, 0},  {"AAA", false, 0},
      {"", false, 0},    {"A1", false, 0}, {"1", false, 0},   {" A", false, 0},
      {"@", false, 0},   {"[", false, 0},  {"`", false, 0},   {"{", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint16_t column = 0xFFFF;
    EXPECT_EQ(sc5host::parseColumn(c.text, column), c.valid);
    if (c.valid) {
      EXPECT_EQ(column, c.column);
    }
  }
}

TEST(cell_ref, ranges_are_one_column_or_two_in_order) {
  // The defaults let refused rows leave out their result.
  struct Case {
    const char* text;
    bool valid;
    uint16_t first = 0, last = 0;
  };
  const Case cases[] = {
      {"B:F", true, 1, 5}, {"c", true, 2, 2}, {"a:iv", true, 0, 255}, {"F:F", true, 5, 5},
      {"F:B", false},      {"B:", false},     {":F", false},          {"B:F:G", false},
      {"A:IW", false},     {"", false},       {"B-F", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh range for each case starts as 0 to 0xFFFF. "F:B" and "B:" have a valid first column,
    // so storing it before the whole text is accepted would show up as 5 or 1 in `first`.
    sc5host::ColumnRange range;
    EXPECT_EQ(sc5host::parseColumnRange(c.text, range), c.valid);
    if (c.valid) {
      EXPECT_EQ(range.first, c.first);
      EXPECT_EQ(range.last, c.last);
    } else {  // left as it was
      EXPECT_EQ(range.first, 0);
      EXPECT_EQ(range.last, 0xFFFF);
    }
  }
}

TEST(cell_ref, references_name_a_place_on_the_grid) {
  struct Case {
    const char* text;
    bool valid;
    int32_t row = 0, column = 0;
  };
  // Rows are written from 1 and stored from 0, so "IV32768" is the last cell, 32767 and 255, and
  // "A0" has no row to name. "A9999999999" does not fit in 32 bits and must be refused, not
  // wrapped to some other row.
  const Case cases[] = {
      {"A1", true, 0, 0},  {"b700", true, 699, 1}, {"IV32768", true, 32767, 255},
      {"A01", true, 0, 0}, {"A0", false},          {"A32769", false},
      {"IW1", false},      {"AAA1", false},        {"1", false},
      {"A", false},        {"A1B", false},         {"A-1", false},
      {"A 1", false},      {"A9999999999", false}, {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // -1 lies off the grid, so an accepted text that leaves either one unset is caught.
    int32_t row = -1, column = -1;
    EXPECT_EQ(sc5host::parseReference(c.text, row, column), c.valid);
    if (c.valid) {
      EXPECT_EQ(row, c.row);
      EXPECT_EQ(column, c.column);
    }
  }
}

TEST(cell_ref, sheets_are_named_by_number_or_by_name) {
  struct Case {
    const char* text;
    bool valid;
    int index = 0;
  };
  // The word "Sheet" is matched in any case, but it must be whole and followed directly by the
  // number, with nothing after it. Numbers run from 1 to 255 and give the index one below.
  const Case cases[] = {
      {"1", true, 0},      {"Sheet2", true, 1}, {"sheet2", true, 1}, {"SHEET255", true, 254},
      {"255", true, 254},  {"0", false},        {"256", false},      {"Sheet0", false},
      {"Sheet256", false}, {"Sheet", false},    {"Sheet 2", false},  {"S2", false},
      {"Sheet2x", false},  {"-1", false},       {"", false},         {"Sheets2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int index = -1;
    EXPECT_EQ(sc5host::parseSheet(c.text, index), c.valid);
    if (c.valid) {
      EXPECT_EQ(index, c.index);
    }
  }
  // sheetName and parseSheet must stay inverse over the whole index range; `back` is reset each
  // time so that an earlier result cannot pass for a new one.
  for (int index = 0; index < sc5host::kMaxSheets; ++index) {
    int back = -1;
    ASSERT_TRUE(sc5host::parseSheet(sc5host::sheetName(index), back));
    EXPECT_EQ(back, index);
  }
}

}  // namespace
