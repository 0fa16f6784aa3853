// A number's decimal digits as a spreadsheet rounds them: the shortest
// decimal that reads back as the double (the number as it was entered),
// rounded half away from zero; and an exact shortcut that decides the
// rounding from the double's own bits whenever that is unambiguous.
#pragma once

#include <cstdint>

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

}  // namespace sc5host
