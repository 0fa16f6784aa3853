// A number's decimal digits as a spreadsheet rounds them: the shortest
// decimal that reads back as the double (the number as it was entered),
// rounded half away from zero; and an exact shortcut that decides the
// rounding from the double's own bits whenever that is unambiguous; and
// whole numbers' digits written straight into a buffer.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace sc5host {

// `digits` are the significant digits, `exponent` the power of ten of the
// first one.
struct Decimal {
  bool negative = false;
  char digits[24] = {};  // at most 17 significant digits, one more after a carry
  int count = 0;
  int exponent = 0;

  void setZero(int power);
  bool isZero() const;
  char digitAt(int power) const {
    const int index = exponent - power;
    return index >= 0 && index < count ? digits[index] : '0';
  }
};

// The shortest decimal of a finite double.
Decimal shortestDecimal(double value);
// Keeps the digits down to the power of ten `lowest`, rounding half away
// from zero.
void roundAt(Decimal& d, int lowest);

// |value| x 10^decimals rounded to a whole number as its shortest decimal
// rounds, half away from zero, without finding that decimal: the shortest
// decimal lies within half a unit in the last place of the double, so when
// no rounding boundary lies that close to the double's exact value, every
// number there rounds alike.  False when a boundary is that close (exact
// ties like 0.125, or 1.005 entered and stored a hair below), when the
// double has fewer digits than asked, for doubles from 2^52 up (all whole)
// or below 2^-74, and when the result needs more than 63 bits; the caller
// then rounds the shortest decimal itself.
bool roundedExactly(double value, int decimals, uint64_t& rounded);

// 10^0 .. 10^15 as doubles, each exact.
inline constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// The doubles nearest 10^-6 .. 10^15, for the power of ten of a number's
// first digit: kPlainPowers[p - kLowestPlainPower] for 10^p.
inline constexpr double kPlainPowers[] = {1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1,
                                          1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                          1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
inline constexpr int kLowestPlainPower = -6;

// 10^0 .. 10^19, every power of ten a uint64_t holds.
extern const uint64_t kWholePowersOfTen[20];

// The number of decimal digits of `value` (1 for 0).
inline int digitCount(uint64_t value) {
  // log10 from the bit length, one short for values from the next power
  // of ten up.
  const int estimate = (64 - std::countl_zero(value | 1)) * 1233 >> 12;
  return estimate + (estimate == 0 || value >= kWholePowersOfTen[estimate] ? 1 : 0);
}

// The digit pairs "00" .. "99".
extern const char kDigitPairs[201];

// Exactly eight digits of `value` (below 10^8) at `out`: the value as a
// fraction of 10^8 in 48 fixed-point bits, two digits taken from the top
// by each multiplication by 100.  ceil(2^48 / 10^6) keeps the error below
// 10^8 / 2^48, less than any fraction's distance from the next digit.
inline void writeEightDigits(char* out, uint32_t value) {
  constexpr uint64_t kMask = (uint64_t{1} << 48) - 1;
  uint64_t fraction = uint64_t{value} * 281474977;  // ceil(2^48 / 10^6)
  for (int pair = 0; pair < 4; ++pair) {
    std::memcpy(out + 2 * pair, kDigitPairs + 2 * (fraction >> 48), 2);
    fraction = (fraction & kMask) * 100;
  }
}

// `value` as exactly `count` digits, zeros in front, at `out` (count at
// most 20, and value below 10^count).  Eight bytes at `out` are written
// whatever the count: the caller leaves room for them.
inline void writeDigitsPadded(char* out, uint64_t value, int count) {
  if (count <= 2) {
    if (count == 2) {
      std::memcpy(out, kDigitPairs + 2 * value, 2);
    } else {
      *out = static_cast<char>('0' + value);
    }
    return;
  }
  char eight[8];
  if (count <= 8) {
    // The last `count` of eight digits, moved to the front of one word.
    writeEightDigits(eight, static_cast<uint32_t>(value));
    uint64_t word = 0;
    std::memcpy(&word, eight, 8);
    if constexpr (std::endian::native == std::endian::little) {
      word >>= 8 * (8 - count);
    } else {
      word <<= 8 * (8 - count);
    }
    std::memcpy(out, &word, 8);
    return;
  }
  const auto low = static_cast<uint32_t>(value % 100000000);
  writeDigitsPadded(out, value / 100000000, count - 8);
  writeEightDigits(out + count - 8, low);
}

// The decimal digits of `value` at `out` (at most 20 bytes, and room for
// 8 more); their end.
inline char* writeDigits(char* out, uint64_t value) {
  const int count = digitCount(value);
  writeDigitsPadded(out, value, count);
  return out + count;
}

}  // namespace sc5host
