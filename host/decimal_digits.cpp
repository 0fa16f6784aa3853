// The shortest decimal of a double, rounding it, and the exact shortcut.
#include "decimal_digits.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace sc5host {

const uint64_t kWholePowersOfTen[20] = {1,
                                        10,
                                        100,
                                        1000,
                                        10000,
                                        100000,
                                        1000000,
                                        10000000,
                                        100000000,
                                        1000000000,
                                        10000000000,
                                        100000000000,
                                        1000000000000,
                                        10000000000000,
                                        100000000000000,
                                        1000000000000000,
                                        10000000000000000,
                                        100000000000000000,
                                        1000000000000000000,
                                        10000000000000000000u};

const char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void Decimal::setZero(int power) {
  digits[0] = '0';
  count = 1;
  exponent = power;
}

bool Decimal::isZero() const {
  for (int i = 0; i < count; ++i)
    if (digits[i] != '0') return false;
  return true;
}

Decimal shortestDecimal(double value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  Decimal d;
  size_t at = 0;
  if (text[0] == '-') {
    d.negative = true;
    at = 1;
  }
  const size_t e = text.find('e');
  for (size_t i = at; i < e; ++i)
    if (text[i] != '.') d.digits[d.count++] = text[i];
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  d.exponent);
  return d;
}

void roundAt(Decimal& d, int lowest) {
  const int keep = d.exponent - lowest + 1;
  if (keep >= d.count) return;
  if (keep < 0) return d.setZero(lowest);
  const bool up = d.digits[keep] >= '5';
  d.count = keep;
  if (up) {
    int i = keep - 1;
    for (; i >= 0 && d.digits[i] == '9'; --i) d.digits[i] = '0';
    if (i >= 0) {
      ++d.digits[i];
    } else {
      std::memmove(d.digits + 1, d.digits, static_cast<size_t>(d.count));
      d.digits[0] = '1';
      ++d.count;
      ++d.exponent;
    }
  }
  if (d.count == 0) d.setZero(lowest);
}

#ifdef __SIZEOF_INT128__

namespace {

__extension__ typedef unsigned __int128 U128;

constexpr U128 powerOfTen(int n) {
  U128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

constexpr int kMostDecimals = 20;  // 10^20 < 2^67: a 53-bit mantissa times it fits in 120 bits

constexpr auto kPowers = [] {
  struct Table {
    U128 p[kMostDecimals + 1];
  } t{};
  for (int i = 0; i <= kMostDecimals; ++i) t.p[i] = powerOfTen(i);
  return t;
}();

}  // namespace

bool roundedExactly(double value, int decimals, uint64_t& rounded) {
  if (decimals < 0 || decimals > kMostDecimals) return false;
  const uint64_t bits = std::bit_cast<uint64_t>(value) & ~(uint64_t{1} << 63);
  const auto biased = static_cast<int>(bits >> 52);
  // Zero, subnormals, infinities and NaN go the long way.
  if (biased == 0 || biased == 0x7FF) return false;
  // |value| = mantissa x 2^-shift, exactly.  Doubles from 2^52 up are
  // whole, and those below 2^-74 too small for 128 bits: the long way.
  const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | uint64_t{1} << 52;
  const int shift = 1075 - biased;
  if (shift <= 0 || shift > 126) return false;
  const U128 scaled = static_cast<U128>(mantissa) * kPowers.p[decimals];  // exact
  const U128 one = static_cast<U128>(1) << shift;
  const U128 whole = scaled >> shift;
  const U128 twiceRest = (scaled & (one - 1)) << 1;  // the fraction, in halves of 2^-shift
  // Half a unit in the last place, scaled, is 10^decimals / 2 of those
  // units; doubled like the rest it is 10^decimals.  Every number within
  // it of the exact value must lie strictly on one side of the boundary
  // at one half, and the unit must be below one so that no other boundary
  // is that close.
  const U128 reach = kPowers.p[decimals];
  if (reach >= one) return false;
  const U128 distance = twiceRest > one ? twiceRest - one : one - twiceRest;
  if (distance <= reach) return false;
  const U128 result = whole + (twiceRest > one ? 1 : 0);
  if (result >> 63 != 0) return false;
  rounded = static_cast<uint64_t>(result);
  return true;
}

#else

bool roundedExactly(double, int, uint64_t&) { return false; }

#endif

}  // namespace sc5host
