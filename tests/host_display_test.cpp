// The host's rendering of numbers by their display descriptor: general,
// fixed (rounded as entered, half away from zero), currency, percent,
// scientific, dates and times; and the date serial convention.
#include <gtest/gtest.h>

#include <cmath>

#include "calendar.h"
#include "number_format.h"
#include "number_text.h"

namespace {

using sc5host::Display;

// A row for both tables below. In display the first number picks the kind: 0 general, 1 currency,
// 2 percent, 3 scientific, 4 fixed, 6 date, 7 time. For kinds 1 to 4 the third number is the count
// of decimals, and a 9 in the second groups thousands.
struct Case {
  const char* what;
  double value;
  Display display;
  const char* shown;
};

TEST(host_display, numbers_as_shown) {
  // Several rows sit where a simpler method goes wrong. The double nearest 2.675 lies just below
  // it, so rounding its binary value would give 2.67, not 2.68. A value that rounds to zero loses
  // its sign, and 999.5 must be rounded before it is grouped, or the carry to 1,000 would miss its
  // comma.
  const Case cases[] = {
      {"general typed", 1234.5678, {0, 0, 0}, "1234.5678"},
      {"general ten digits", 1.0 / 3.0, {0, 0, 0}, "0.3333333333"},
      {"general rounds up", 2.0 / 3.0, {0, 0, 0}, "0.6666666667"},
      {"general large", 1e21, {0, 0, 0}, "1E+21"},
      {"general small", 0.000001234, {0, 0, 0}, "1.234E-06"},
      {"general zero", -0.0, {0, 0, 0}, "0"},
      {"general whole", 42, {0, 0, 0}, "42"},
      {"general ten integer digits", 1234567890, {0, 0, 0}, "1234567890"},
      {"general eleven integer digits", 12345678901.0, {0, 0, 0}, "1.23456789E+10"},
      {"fixed 2", 1234.5678, {4, 0, 2}, "1234.57"},
      {"fixed as entered 2.675", 2.675, {4, 0, 2}, "2.68"},
      {"fixed half away 0.125", 0.125, {4, 0, 2}, "0.13"},
      {"fixed negative half away", -0.125, {4, 0, 2}, "-0.13"},
      {"fixed carry", 999.995, {4, 0, 2}, "1000.00"},
      {"fixed negative to zero", -0.004, {4, 0, 2}, "0.00"},
      {"fixed 0 decimals", 2.5, {4, 0, 0}, "3"},
      {"fixed small", 0.00015, {4, 0, 3}, "0.000"},
      {"fixed thousands", -1234567.891, {4, 9, 2}, "-1,234,567.89"},
      {"thousands of three digits", 999.4, {4, 9, 0}, "999"},
      {"thousands after a carry", 999.5, {4, 9, 0}, "1,000"},
      {"thousands of six digits", -123456, {4, 9, 1}, "-123,456.0"},
      {"thousands of a long number", 1e20, {4, 9, 0}, "100,000,000,000,000,000,000"},
      {"currency", -1234.5, {1, 9, 2}, "-$1,234.50"},
      {"currency small", 0.5, {1, 9, 0}, "$1"},
      {"currency of millions", 1234567, {1, 9, 2}, "$1,234,567.00"},
      {"percent", 0.1256, {2, 0, 1}, "12.6%"},
      {"scientific", 1234.5678, {3, 0, 2}, "1.23E+03"},
      {"date default", 32874, {6, 0x214100, 0x688}, "01-Jan-1990"},
      {"date mm/dd/yy", 31809, {6, 0x212200, 0x650}, "02/01/87"},
      {"date of 1 March 1900", 61, {6, 0x202200, 0x50}, "01.03.00"},
      {"date mmm yyyy", 36951, {6, 0x204100, 0x88}, "Mar 2001"},
      {"time", 0.75, {7, 0xC0000, 0x1000}, "18:00:00"},
      {"time hh:mm", 0.5 + 1.0 / 1440, {7, 0xA0000, 0x1000}, "12:01"},
      {"unknown kind is general", 1.5, {5, 0, 0}, "1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 2415080 is the date base; with it serial 61 is 1 March 1900, so 31809 comes out as 1
    // February 1987. Rows that are not dates pass it too.
    EXPECT_EQ(sc5host::renderNumber(c.value, c.display, 2415080, {}), c.shown);
  }
}

// Written at full width (outside the grid): fifteen significant digits,
// plain from 1e-6 to below 1e15.
TEST(host_display, general_numbers_at_full_precision) {
  // The same descriptors as above with other options: one third now keeps fifteen digits where the
  // grid shows ten. 0.1 + 0.2 is not exactly 0.3 as a double, but the difference lies beyond the
  // fifteenth digit and rounds away.
  const Case cases[] = {
      {"thirteen integer digits stay whole", 1234567890123.0, {0, 0, 0}, "1234567890123"},
      {"a computed sum", 0.1 + 0.2, {0, 0, 0}, "0.3"},
      {"fifteen digits", 1.0 / 3.0, {0, 0, 0}, "0.333333333333333"},
      {"rounded at the fifteenth", 2.0 / 3.0, {0, 0, 0}, "0.666666666666667"},
      {"largest plain", 999999999999999.0, {0, 0, 0}, "999999999999999"},
      {"1e15 in E notation", 1e15, {0, 0, 0}, "1E+15"},
      {"sixteen digits round", 1234567890123456.0, {0, 0, 0}, "1.23456789012346E+15"},
      {"smallest plain", 0.000001, {0, 0, 0}, "0.000001"},
      {"below 1e-6", 0.0000001234, {0, 0, 0}, "1.234E-07"},
      {"negative", -2.5, {0, 0, 0}, "-2.5"},
      {"fixed formats stay as shown", 1234.5678, {4, 0, 2}, "1234.57"},
  };
  // Only general numbers react to this option; the fixed row proves that a chosen count of
  // decimals still wins.
  sc5host::RenderOptions full;
  full.fullPrecision = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sc5host::renderNumber(c.value, c.display, 2415080, full), c.shown);
  }
}

// A number in a column too narrow for its text, as the grid shows it.
TEST(host_display, numbers_shortened_to_their_column) {
  struct Fit {
    const char* what;
    double value;
    Display display;
    size_t width;
    const char* shown;
  };
  // Decimals go first, then E notation, then a row of # as wide as the column. At width 6, 1234.57
  // is one character too long, so 1234.6 is shown; 123456789 has no decimals to give up and
  // becomes 1E+08, as 1.2E+08 would need seven. The minus sign counts towards the width.
  const Fit cases[] = {
      {"fits as it is", 1234.5678, {0, 0, 0}, 9, "1234.5678"},
      {"fewer decimals", 1234.5678, {0, 0, 0}, 6, "1234.6"},
      {"no decimals", 1234.5678, {0, 0, 0}, 4, "1235"},
      {"whole digits stay: E notation", 123456789, {0, 0, 0}, 6, "1E+08"},
      {"E notation with fewer digits", 123456789012.0, {0, 0, 0}, 9, "1.235E+11"},
      {"small: fewer decimals", 0.000123456, {0, 0, 0}, 7, "0.00012"},
      {"negative", -98765.4321, {0, 0, 0}, 6, "-98765"},
      {"not even E notation fits", 1234.5678, {0, 0, 0}, 3, "###"},
      {"a currency is never shortened", 1234.5, {1, 9, 2}, 8, "########"},
      {"a date is never shortened", 31809, {6, 0x212200, 0x650}, 4, "####"},
  };
  for (const Fit& c : cases) {
    EXPECT_EQ(sc5host::fitNumber(c.value, c.display, 2415080, {}, c.width), c.shown) << c.what;
    // Checks the table itself: an expected text wider than its column would be a mistake in the
    // row.
    EXPECT_LE(std::string(c.shown).size(), c.width) << c.what;
  }
}

TEST(host_display, raw_and_iso_options) {
  // Each option gets its own object, so that no other setting can influence the result.
  sc5host::RenderOptions raw;
  raw.raw = true;
  // Raw output ignores the descriptor: 0.1 is not padded to 0.10, and a date stays a bare serial.
  EXPECT_EQ(sc5host::renderNumber(0.1, {4, 0, 2}, 2415080, raw), "0.1");
  EXPECT_EQ(sc5host::renderNumber(32874, {6, 0x212200, 0x650}, 2415080, raw), "32874");
  sc5host::RenderOptions iso;
  iso.isoDates = true;
  // The quarter day in 32874.25 is dropped, since only the date is written.
  EXPECT_EQ(sc5host::renderNumber(32874.25, {6, 0x212200, 0x650}, 2415080, iso), "1990-01-01");
  sc5host::RenderOptions pattern;
  // The pattern replaces the layout held in the descriptor, which would give 01/01/90.
  pattern.dateFormat = "%d %B %Y";
  EXPECT_EQ(sc5host::renderNumber(32874, {6, 0x212200, 0x650}, 2415080, pattern),
            "01 January 1990");
}

TEST(host_display, serials_count_from_the_first_of_march_1900) {
  struct Serial {
    double serial;
    int32_t year;
    uint32_t month, day;
  };
  // 1900 was not a leap year, so 60 is 28 February and 61 the day after. From there the count runs
  // without a gap: 61 + 305 = 366 is 31 December 1900.
  const Serial serials[] = {{61, 1900, 3, 1},  {60, 1900, 2, 28},   {366, 1900, 12, 31},
                            {367, 1901, 1, 1}, {36526, 2000, 1, 1}, {36585, 2000, 2, 29}};
  for (const Serial& s : serials) {
    SCOPED_TRACE(s.serial);
    const sc5host::CivilDate date = sc5host::dateOfSerial(s.serial, 2415080);
    EXPECT_EQ(date.year, s.year);
    EXPECT_EQ(date.month, s.month);
    EXPECT_EQ(date.day, s.day);
  }
  EXPECT_EQ(sc5host::workbookSerial(36526, 2415080), 36526);
  // A base one day later makes the same serial mean a day later, so 100 becomes 101 in the
  // workbook.
  EXPECT_EQ(sc5host::workbookSerial(100, 2415081), 101);
}

TEST(host_display, workbook_formats_follow_the_same_table) {
  // The descriptor goes through numberFormat first and its result is then spelled as a workbook
  // pattern, so the grouping and decimals of {4, 9, 2} must survive both steps.
  EXPECT_EQ(sc5host::workbookFormat(sc5host::numberFormat({4, 9, 2})), "#,##0.00");
  EXPECT_EQ(sc5host::workbookFormat(sc5host::numberFormat({4, 0, 0})), "0");
  EXPECT_EQ(sc5host::workbookFormat(sc5host::numberFormat({2, 0, 1})), "0.0%");
  EXPECT_EQ(sc5host::workbookFormat(sc5host::numberFormat({3, 0, 3})), "0.000E+00");
  EXPECT_EQ(sc5host::workbookFormat(sc5host::numberFormat({6, 0x212200, 0x650})), "mm/dd/yy");
  EXPECT_EQ(sc5host::workbookFormat(sc5host::numberFormat({0, 0, 0})), "General");
  // The sign comes from the value, so infinity needs both arguments; the error marker is asked for
  // with a plain 0.
  EXPECT_STREQ(sc5host::specialMarker(sc5host::CellKind::Infinity, -INFINITY), "-#INF");
  EXPECT_STREQ(sc5host::specialMarker(sc5host::CellKind::Error, 0), "#ERR");
}

}  // namespace
