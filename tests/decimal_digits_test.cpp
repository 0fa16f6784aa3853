// Rounding as a spreadsheet rounds: the exact shortcut against the
// shortest decimal rounded digit by digit, and the texts built on it
// against texts laid out from that decimal, on numbers as they are entered
// and computed, arbitrary doubles, and numbers a few units in the last
// place from a rounding boundary.
#include "decimal_digits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "number_text.h"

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

struct Corpus {
  const char* what;
  bool common;  // numbers as they come, not sought out for their boundaries
  std::vector<double> values;
};

std::vector<Corpus> corpora() {
  std::mt19937_64 random(20261223);
  auto below = [&](uint64_t n) { return random() % n; };
  std::vector<Corpus> all = {{"entered", true, {}},
                             {"computed", true, {}},
                             {"any double", true, {}},
                             {"near a boundary", false, {}}};
  constexpr int kEach = 60000;
  for (int i = 0; i < kEach; ++i) {
    const double sign = below(4) == 0 ? -1.0 : 1.0;
    const double entered = sign * static_cast<double>(below(uint64_t{1} << (4 + below(46)))) /
                           std::pow(10.0, static_cast<double>(below(9)));
    all[0].values.push_back(entered);
    all[1].values.push_back(entered / static_cast<double>(1 + below(97)) * 1.07);
    // Any bit pattern from about 1e-8 to 1e17.
    const uint64_t bits =
        (uint64_t{996 + below(84)} << 52) | (random() & ((uint64_t{1} << 52) - 1));
    double any = 0;
    std::memcpy(&any, &bits, sizeof any);
    all[2].values.push_back(sign * any);
    // A boundary of 0 to 6 decimals, then up to 4 units in the last place off.
    const double scale = std::pow(10.0, static_cast<double>(below(7)));
    double near = (static_cast<double>(below(uint64_t{1} << 30)) + 0.5) / scale;
    for (uint64_t step = below(9); step > 0; --step)
      near = std::nextafter(near, step % 2 != 0 ? 0.0 : 1e300);
    all[3].values.push_back(sign * near);
  }
  return all;
}

TEST(decimal_digits, the_shortcut_rounds_as_the_shortest_decimal_does) {
  for (const Corpus& corpus : corpora()) {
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
  for (const Corpus& corpus : corpora()) {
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

}  // namespace
