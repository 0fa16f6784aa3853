// Rounding as a spreadsheet rounds: the exact shortcut against the
// shortest decimal rounded digit by digit, and the texts built on it
// against texts laid out from that decimal, on numbers as they are entered
// and computed, arbitrary doubles, and numbers a few units in the last
// place from a rounding boundary.
#include "decimal_digits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "number_text.h"
#include "support/number_check.h"
#include "support/number_corpora.h"

namespace {

using sc5host::Decimal;

// The shortest decimal of `value` rounded at 10^-decimals, as a whole
// number; false when it needs more than 18 digits.
bool roundedTheLongWay(double value, int decimals, uint64_t& rounded) {
  Decimal d = sc5host::shortestDecimal(std::fabs(value));
  sc5host::roundAt(d, -decimals);
  if (d.exponent + decimals >= 18) return false;
  rounded = 0;
  for (int power = d.exponent; power >= -decimals; --power)
    rounded = rounded * 10 + static_cast<uint64_t>(d.digitAt(power) - '0');
  return true;
}

// Plain notation from the rounded shortest decimal.
std::string plainTheLongWay(const Decimal& d, int decimals) {
  std::string text = d.negative && !d.isZero() ? "-" : "";
  for (int power = std::max(d.exponent, 0); power >= 0; --power) text += d.digitAt(power);
  if (decimals > 0) text += '.';
  for (int power = -1; power >= -decimals; --power) text += d.digitAt(power);
  return text;
}

std::string fixedTheLongWay(double value, int decimals) {
  Decimal d = sc5host::shortestDecimal(value);
  sc5host::roundAt(d, -decimals);
  return plainTheLongWay(d, decimals);
}

// General notation at `digits` digits; empty when outside plain notation.
std::string generalTheLongWay(double value, int digits, int lowest, int highest) {
  Decimal d = sc5host::shortestDecimal(value);
  sc5host::roundAt(d, d.exponent - (digits - 1));
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  if (d.exponent < lowest || d.exponent >= highest) return {};
  return plainTheLongWay(d, std::max(0, d.count - 1 - d.exponent));
}

std::vector<sc5test::NumberCorpus> corpora() { return sc5test::numberCorpora(60000); }

TEST(decimal_digits, the_shortcut_rounds_as_the_shortest_decimal_does) {
  for (const sc5test::NumberCorpus& corpus : corpora()) {
    SCOPED_TRACE(corpus.what);
    int64_t decided = 0;
    int64_t asked = 0;
    for (const double value : corpus.values)
      for (int decimals = 0; decimals <= 20; decimals += 1 + static_cast<int>(asked % 4)) {
        ++asked;
        uint64_t fast = 0;
        uint64_t slow = 0;
        if (!sc5host::roundedExactly(value, decimals, fast)) continue;
        ++decided;
        ASSERT_TRUE(roundedTheLongWay(value, decimals, slow)) << value;
        ASSERT_EQ(fast, slow) << "value " << value << " decimals " << decimals;
      }
    // The shortcut is the common path, not an exception.
    if (corpus.common) {
      EXPECT_GT(decided, asked / 2);
    }
  }
}

TEST(decimal_digits, the_shortcut_declines_what_it_cannot_decide) {
  struct Case {
    const char* what;
    double value;
    int decimals;
  };
  const Case cases[] = {
      {"an exact tie", 0.125, 2},
      {"entered 1.005, stored below it", 1.005, 2},
      {"entered 2.675, stored below it", 2.675, 2},
      {"more decimals than the double holds", 123456789012.5, 8},
      {"past 63 bits", 1e17, 3},
      {"a whole double", 1e16, 0},
      {"not a number", std::nan(""), 2},
      {"infinite", HUGE_VAL, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t rounded = 0;
    EXPECT_FALSE(sc5host::roundedExactly(c.value, c.decimals, rounded));
  }
  uint64_t rounded = 0;
  ASSERT_TRUE(sc5host::roundedExactly(-1234.5678, 2, rounded));
  EXPECT_EQ(rounded, 123457u);
}

TEST(decimal_digits, numbers_shown_as_the_shortest_decimal_rounds) {
  sc5host::RenderOptions full;
  full.fullPrecision = true;
  for (const sc5test::NumberCorpus& corpus : corpora()) {
    SCOPED_TRACE(corpus.what);
    for (const double value : corpus.values) {
      for (const auto& [options, digits, lowest, highest] :
           {std::tuple{sc5host::RenderOptions{}, 10, -5, 10}, std::tuple{full, 15, -6, 15}}) {
        const std::string expected = generalTheLongWay(value, digits, lowest, highest);
        if (!expected.empty()) {
          ASSERT_EQ(sc5host::renderNumber(value, {0, 0, 0}, 0, options), expected) << value;
        }
      }
      const int decimals = static_cast<int>(std::fabs(std::fmod(value * 7, 7.0)));
      if (std::fabs(value) < 1e15) {
        ASSERT_EQ(sc5host::renderNumber(value, {4, 0, static_cast<uint32_t>(decimals)}, 0, {}),
                  fixedTheLongWay(value, decimals))
            << value;
      }
    }
  }
}

TEST(decimal_digits, whole_numbers_are_written_as_std_to_chars_writes_them) {
  std::mt19937_64 random(7);
  std::vector<uint64_t> values = {0, 9, 10, 99, 100, 99999999, 100000000, UINT64_MAX};
  for (uint64_t power = 1; power <= 10000000000000000000u; power *= 10) {
    values.push_back(power - 1);
    values.push_back(power);
    values.push_back(power + 1);
    if (power > UINT64_MAX / 10) break;
  }
  for (int i = 0; i < 200000; ++i) values.push_back(random() >> (random() % 64));
  for (const uint64_t value : values) {
    char expected[24];
    const auto end = std::to_chars(expected, expected + sizeof expected, value).ptr;
    char written[40];
    char* at = sc5host::writeDigits(written, value);
    ASSERT_EQ(std::string(written, at), std::string(expected, static_cast<size_t>(end - expected)))
        << value;
    // Padded to more digits, with zeros in front.
    const int count = std::min(20, static_cast<int>(end - expected) + static_cast<int>(value % 3));
    sc5host::writeDigitsPadded(written, value, count);
    ASSERT_EQ(std::string(written, static_cast<size_t>(count)),
              std::string(static_cast<size_t>(count) - static_cast<size_t>(end - expected), '0') +
                  std::string(expected, end))
        << value;
  }
}

// The fast paths against the way without them, and the shortest form
// against std::to_chars, on the corpora and on the values at the edges of
// each path: zeros, the limits of the digits and of plain notation, 2^50 to
// 2^53, ties, the smallest and largest doubles.  bench/number_check runs
// the same over many millions of numbers.
TEST(number_text, the_fast_paths_write_what_the_long_way_writes) {
  for (const sc5test::NumberCorpus& corpus : corpora()) {
    SCOPED_TRACE(corpus.what);
    sc5test::NumberCheck check;
    uint64_t turn = 0;
    for (const double value : corpus.values) sc5test::checkNumber(value, turn++, check);
    EXPECT_EQ(check.mismatches, 0) << check.first;
    // Numbers as they are entered and computed from those take the fast
    // paths, not the general way.
    if (corpus.what == std::string("entered") || corpus.what == std::string("computed")) {
      EXPECT_GT(check.fast, check.renders / 2);
      EXPECT_GT(check.shortestFast, check.shortest / 2);
    }
  }
  const double edges[] = {
      0.0, -0.0, 1.0, -1.0, 0.1, 0.125, 1.005, 2.675, 0.5, 1.5, 2.5, 9.5, 999999.5, 9999999999.5,
      99999999999999.5, 999999999999999.0, 1e15, 1e15 - 0.5, 123456789012345.0, 1234567890123456.0,
      1e-5, 1e-6, 9.99999999999e-7, 1e-7, 1e-15, 1e-16, 0.000123, 0.0001, 100000.0, 1000000.0, 1e21,
      1e22, 1e300, 1125899906842624.0, 1125899906842623.5, 1125899906842625.0, 4503599627370496.0,
      4503599627370495.5, 9007199254740992.0, 9007199254740993.0, 0.30000000000000004,
      // 16 and 17 significant digits, decided from the bits;
      // below 0.1 they are left to std::to_chars
      1.0 / 3, 2.0 / 3, 142990.8331904762, 98765.43210987654, 0.1234567890123456,
      0.09999999999999999, 1.2345678901234e-5, 3.141592653589793e-6, 1125899906842623.8,
      std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), std::numeric_limits<double>::min(),
      std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
      std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN()};
  sc5test::NumberCheck check;
  for (const double edge : edges)
    for (uint64_t turn = 0; turn < 32; ++turn)
      for (const double value :
           {edge, -edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1e308)})
        sc5test::checkNumber(value, turn, check);
  EXPECT_EQ(check.mismatches, 0) << check.first;
}

}  // namespace
