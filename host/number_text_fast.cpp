// The fast paths of number rendering: the general, fixed, currency and
// percent texts and the shortest round-trip text written straight into a
// caller's buffer, for the values whose text can be decided from a few
// multiplications and the double's bits.  Each path takes the same
// decisions as the general way in number_text.cpp (and std::to_chars for
// the shortest) and declines whatever it cannot decide so, which that way
// then renders; bench/number_check compares the two on many millions of
// numbers.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "decimal_digits.h"
#include "number_format.h"
#include "number_text.h"

namespace sc5host {

namespace {

constexpr double kTwoTo50 = 1125899906842624.0;
constexpr double kTwoTo52 = 4503599627370496.0;

// The whole number nearest x (ties to even, as nearbyint in the default
// rounding mode), for |x| below 2^52: adding 2^52 leaves no bits below the
// units, and taking it off again is exact.
inline double nearestWhole(double x) {
  return x < 0 ? -((-x + kTwoTo52) - kTwoTo52) : (x + kTwoTo52) - kTwoTo52;
}

// scaledExactly of the general way: value x 10^decimals as a whole number
// that divided back gives the value itself, below 2^52.
inline bool scaledExactly(double value, int decimals, int64_t& scaled) {
  const double up = value * kPowersOfTen[decimals];
  if (!(std::fabs(up) < kTwoTo52)) return false;
  const double whole = nearestWhole(up);
  if (whole / kPowersOfTen[decimals] != value) return false;
  scaled = static_cast<int64_t>(whole);
  return true;
}

// Drops up to `most` (at most 31) trailing zeros of a whole number above
// 0; how many.  Sixteen, eight, four, two and one at a time: the steps
// taken add up to the fewer of the zeros there are and `most`.
inline int dropZeros(uint64_t& value, int most) {
  int zeros = 0;
  const auto step = [&](int count, uint64_t power) {
    if (zeros + count <= most && value % power == 0) {
      value /= power;
      zeros += count;
    }
  };
  step(16, 10000000000000000u);
  step(8, 100000000);
  step(4, 10000);
  step(2, 100);
  step(1, 10);
  return zeros;
}

// magnitude / 10^decimals with exactly `decimals` decimals (at most 20),
// a digit before the point, a minus for a negative number above 0, and
// commas between the thousands when asked.  The digits are written whole
// and the decimals moved on by one for the point, as one block of 32
// bytes: `out` needs 53 bytes of room (2 fewer than kNumberRoom, for a
// currency's "-$").
[[gnu::always_inline]] inline char* writeWithPoint(char* out, bool negative, uint64_t magnitude,
                                                   int decimals, bool thousands) {
  if (negative && magnitude != 0) *out++ = '-';
  const int count = std::max(digitCount(magnitude), decimals + 1);
  const int whole = count - decimals;
  if (thousands && whole > 3) {
    char* const end = out + whole + (whole - 1) / 3 + (decimals > 0 ? decimals + 1 : 0);
    char* at = end;
    for (int i = 0; i < decimals; ++i) {
      *--at = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    }
    if (decimals > 0) *--at = '.';
    for (int written = 0; written < whole; ++written) {
      if (written > 0 && written % 3 == 0) *--at = ',';
      *--at = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    }
    return end;
  }
  writeDigitsPadded(out, magnitude, count);
  if (decimals == 0) return out + count;
  char moved[32];
  std::memcpy(moved, out + whole, sizeof moved);
  std::memcpy(out + whole + 1, moved, sizeof moved);
  out[whole] = '.';
  return out + count + 1;
}

// The general way's appendFixed, with the thousands its callers insert;
// null for what that way rounds from the shortest decimal.
char* writeFixed(char* out, double value, int decimals, bool thousands) {
  if (!std::isfinite(value) || decimals > 15) return nullptr;
  if (int64_t scaled = 0; scaledExactly(value, decimals, scaled)) {
    const uint64_t magnitude =
        scaled < 0 ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    return writeWithPoint(out, scaled < 0, magnitude, decimals, thousands);
  }
  if (uint64_t rounded = 0; roundedExactly(value, decimals, rounded))
    return writeWithPoint(out, std::signbit(value), rounded, decimals, thousands);
  return nullptr;
}

// The general way's appendGeneralExactly, on its digits.
char* writeGeneralExactly(char* out, double value, const GeneralStyle& style) {
  uint64_t rounded = 0;
  int decimals = 0;
  if (!generalDigitsExactly(value, style, rounded, decimals)) return nullptr;
  // rounded / 10^decimals in plain notation, its trailing zeros after the
  // point dropped.
  const int zeros = dropZeros(rounded, decimals);
  return writeWithPoint(out, std::signbit(value), rounded, decimals - zeros, false);
}

// The general way's rounding of the shortest decimal, for a number whose
// rounding the double's bits leave open: the shortest decimal as
// std::to_chars writes it in scientific notation, rounded half away from
// zero at the style's digits; null for scientific notation.
char* writeGeneralFromShortest(char* out, double value, const GeneralStyle& style) {
  char text[32];
  const char* end =
      std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific).ptr;
  // "d.ddde+XX": the digits without the point, and the power of the first.
  char digits[24];
  int count = 0;
  const char* at = text;
  for (; at != end && *at != 'e'; ++at)
    if (*at != '.') digits[count++] = *at;
  if (at == end) return nullptr;
  const bool negativePower = at[1] == '-';
  int power = 0;
  for (const char* p = at + 2; p != end; ++p) power = power * 10 + (*p - '0');
  if (negativePower) power = -power;
  if (count > style.digits) {
    const bool up = digits[style.digits] >= '5';
    count = style.digits;
    if (up) {
      int i = count - 1;
      for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits[0] = '1';
        ++power;
      }
    }
  }
  while (count > 1 && digits[count - 1] == '0') --count;
  if (power < style.lowest || power >= style.highest) return nullptr;
  if (std::signbit(value)) *out++ = '-';
  if (power < 0) {
    *out++ = '0';
    *out++ = '.';
    for (int i = -1; i > power; --i) *out++ = '0';
    std::memcpy(out, digits, static_cast<size_t>(count));
    return out + count;
  }
  for (int i = 0; i <= power; ++i) *out++ = i < count ? digits[i] : '0';
  if (count > power + 1) {
    *out++ = '.';
    std::memcpy(out, digits + power + 1, static_cast<size_t>(count - power - 1));
    out += count - power - 1;
  }
  return out;
}

// The general way's appendGeneral, but for scientific notation.
char* writeGeneral(char* out, double value, const GeneralStyle& style) {
  if (!std::isfinite(value)) return nullptr;
  if (value == 0) {
    *out = '0';
    return out + 1;
  }
  const double magnitude = std::fabs(value);
  const double limit = kPowersOfTen[style.digits];
  if (magnitude < limit / 10) {
    // A whole number: the first try, at no decimals, holds.
    const auto whole = static_cast<uint64_t>(magnitude);
    if (static_cast<double>(whole) == magnitude) {
      if (value < 0) *out++ = '-';
      return writeDigits(out, whole);
    }
    // The general way tries 0 to 4 decimals in turn and takes the first at
    // which the value is a whole number of units.  Below 2^50 units of
    // 10^-4 each try holds exactly when there is such a number, within a
    // quarter of a unit of the scaled value; so one try at 4 decimals
    // decides them all, and its trailing zeros tell the first that holds.
    const double up = magnitude * 1e4;
    if (up < kTwoTo50) {
      const double whole = nearestWhole(up);
      if (whole / 1e4 == magnitude) {
        auto units = static_cast<uint64_t>(whole);
        const int zeros = dropZeros(units, 4);
        if (static_cast<double>(units) < limit)
          return writeWithPoint(out, value < 0, units, 4 - zeros, false);
      }
    } else {
      for (int decimals = 0; decimals <= 4; ++decimals) {
        int64_t scaled = 0;
        if (scaledExactly(value, decimals, scaled)) {
          if (std::fabs(static_cast<double>(scaled)) >= limit) break;
          const uint64_t units =
              scaled < 0 ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
          return writeWithPoint(out, scaled < 0, units, decimals, false);
        }
      }
    }
  }
  if (char* end = writeGeneralExactly(out, value, style)) return end;
  return writeGeneralFromShortest(out, value, style);
}

}  // namespace

char* writeGeneralNumber(char* out, double value, const GeneralStyle& style) {
  return writeGeneral(out, value, style);
}

char* writeShortest(char* out, double value) {
  if (char* end = writeShortestFast(out, value)) return end;
  return std::to_chars(out, out + kNumberRoom, value).ptr;
}

namespace {

// The shortest text's digits, `units` with `decimals` of them after the
// point, in plain or scientific notation, whichever is shorter (plain on a
// tie), as std::to_chars chooses: the significant digits, and the power of
// ten of the first.
char* writeShortestDigits(char* out, uint64_t units, int decimals) {
  const int count = digitCount(units);
  const int firstPower = count - 1 - decimals;
  uint64_t significant = units;
  int digits = count;
  if (decimals == 0) digits -= dropZeros(significant, 19);
  const int plain = firstPower >= 0 ? count + (decimals > 0 ? 1 : 0) : 2 + decimals;
  const int exponentDigits = firstPower >= 100 || firstPower <= -100 ? 3 : 2;
  const int scientific = digits + (digits > 1 ? 1 : 0) + 2 + exponentDigits;
  if (plain <= scientific) return writeWithPoint(out, false, units, decimals, false);
  char text[24] = {};
  writeDigitsPadded(text, significant, digits);
  *out++ = text[0];
  if (digits > 1) {
    *out++ = '.';
    std::memcpy(out, text + 1, static_cast<size_t>(digits - 1));
    out += digits - 1;
  }
  *out++ = 'e';
  *out++ = firstPower < 0 ? '-' : '+';
  const auto power = static_cast<uint64_t>(firstPower < 0 ? -firstPower : firstPower);
  writeDigitsPadded(out, power, exponentDigits);
  return out + exponentDigits;
}

#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 Wide;

// 10^0 .. 10^22 (below 2^74).
constexpr auto kWideTens = [] {
  std::array<Wide, 23> tens{};
  Wide power = 1;
  for (Wide& ten : tens) {
    ten = power;
    power *= 10;
  }
  return tens;
}();

// The shortest text of a magnitude that needs 16 or 17 significant
// digits, worked out exactly from its bits, as std::to_chars writes it;
// null where that is not decided here.  `most` is the most decimals the
// first try took in: every text of 15 significant digits or fewer has as
// many decimals or fewer (the first power of ten is at least 14 - most),
// so none reads back as the value.
//
// The value is m x 2^e with e < 0; scaled by 10^k so that it has 17
// digits before the point, it is x = m x 10^k / 2^-e, known exactly in
// 128 bits, and every value within half a unit of the last place of the
// double, h = 10^k x 2^(e-1), reads back as it.  Of the texts of 16
// digits the one nearest x is the nearest to the value: it is the answer
// when it lies inside that interval, which is symmetric for every m but
// 2^52 (declined).  Otherwise the 17 digits nearest x are (h is above
// 1/2 at this scale).  Ties, where std::to_chars has a rule of its own to
// choose, are declined.
char* writeSixteenOrSeventeen(char* out, double magnitude, int most) {
  const auto bits = std::bit_cast<uint64_t>(magnitude);
  const int biased = static_cast<int>(bits >> 52);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  if (biased == 0 || fraction == 0) return nullptr;  // subnormal, or a power of two
  const uint64_t m = fraction | uint64_t{1} << 52;
  const int shift = 1075 - biased;  // -e
  if (shift <= 0 || shift > 100) return nullptr;
  // The power of ten of the first digit: counted in a whole part, else
  // from the binary exponent; then a step up or down until x has 17
  // digits.
  int first = magnitude >= 1 ? digitCount(static_cast<uint64_t>(magnitude)) - 1
                             : ((biased - 1023) * 1233) >> 12;
  constexpr uint64_t kTenTo16 = 10000000000000000u;
  constexpr uint64_t kTenTo17 = 100000000000000000u;
  Wide scaled = 0;
  uint64_t whole = 0;
  for (int tries = 0;; ++tries) {
    const int k = 16 - first;
    if (k < 0 || k > 22 || tries > 2) return nullptr;
    scaled = Wide{m} * kWideTens[static_cast<size_t>(k)];  // below 2^53 x 2^74
    const Wide floor = scaled >> shift;
    if (floor >= kTenTo17) {
      ++first;
    } else if (floor < kTenTo16) {
      --first;
    } else {
      whole = static_cast<uint64_t>(floor);
      break;
    }
  }
  if (first < 14 - most) return nullptr;
  const int k = 16 - first;
  const Wide half = kWideTens[static_cast<size_t>(k)];   // h in units of 2^-(shift + 1)
  const Wide twiceX = scaled << 1;                       // x in the same units, below 2^128
  const Wide below = scaled & ((Wide{1} << shift) - 1);  // x - floor(x), in units of 2^-shift
  const auto inside = [&](uint64_t candidate) {          // |candidate - x| < h, or a tie
    const Wide at = Wide{candidate} << (shift + 1);
    const Wide distance = at > twiceX ? at - twiceX : twiceX - at;
    return distance < half ? 1 : distance == half ? -1 : 0;
  };
  // The nearest text of 16 digits, as a multiple of ten at this scale.
  const uint64_t tens = whole / 10;
  const uint64_t last = whole % 10;
  if (last == 5 && below == 0) return nullptr;  // x halfway between two
  const uint64_t sixteen = tens + (last > 5 || (last == 5 && below != 0) ? 1 : 0);
  if (sixteen >= kTenTo16) return nullptr;
  const int sixteenInside = inside(sixteen * 10);
  if (sixteenInside < 0) return nullptr;
  if (sixteenInside > 0) {
    if (sixteen % 10 == 0) return nullptr;  // fewer digits would do: not this path's
    return writeShortestDigits(out, sixteen, k - 1);
  }
  const Wide halfUnit = Wide{1} << (shift - 1);
  if (below == halfUnit) return nullptr;
  const uint64_t seventeen = whole + (below > halfUnit ? 1 : 0);
  if (seventeen >= kTenTo17 || seventeen % 10 == 0 || inside(seventeen) <= 0) return nullptr;
  return writeShortestDigits(out, seventeen, k);
}
#else
// Without 128-bit integers these values are left to std::to_chars.
char* writeSixteenOrSeventeen(char*, double, int) { return nullptr; }
#endif

}  // namespace

char* writeShortestFast(char* out, double value) {
  if (!std::isfinite(value)) return nullptr;
  if (std::signbit(value)) *out++ = '-';
  const double magnitude = std::fabs(value);
  if (magnitude == 0) {
    *out = '0';
    return out + 1;
  }
  // The fewest decimals (up to 15) at which the value is a whole number of
  // units that reads back as it: below 2^50 units that number is the one
  // nearest the scaled value, and its trailing zeros tell how many fewer
  // decimals hold as well.  A shorter text would be one of fewer decimals.
  if (!(magnitude < kTwoTo50)) return nullptr;
  // The most decimals up to 15 that stay below 2^50 units: from log10 of
  // the binary exponent, then a step either way.
  const int binary = static_cast<int>(std::bit_cast<uint64_t>(magnitude) >> 52) - 1023;
  int most = std::clamp(((49 - binary) * 1233) >> 12, 0, 15);
  while (most < 15 && magnitude * kPowersOfTen[most + 1] < kTwoTo50) ++most;
  while (most > 0 && !(magnitude * kPowersOfTen[most] < kTwoTo50)) --most;
  const double whole = nearestWhole(magnitude * kPowersOfTen[most]);
  if (whole == 0) return nullptr;
  if (whole / kPowersOfTen[most] != magnitude) return writeSixteenOrSeventeen(out, magnitude, most);
  auto units = static_cast<uint64_t>(whole);
  const int decimals = most - dropZeros(units, most);  // before units is passed on
  return writeShortestDigits(out, units, decimals);
}

char* writeNumber(char* out, double value, const Display& display, const RenderOptions& options) {
  if (options.raw) return writeShortestFast(out, value);
  const NumberFormat format = numberFormat(display);
  if (options.values && !isDateOrTime(format)) return writeShortestFast(out, value);
  switch (format.style) {
    case NumberStyle::General:
      return writeGeneral(out, value, options.fullPrecision ? kFullGeneral : kShownGeneral);
    case NumberStyle::Fixed: return writeFixed(out, value, format.decimals, format.thousands);
    case NumberStyle::Currency: {
      char* at = out;
      if (value < 0) *at++ = '-';
      *at++ = '$';
      return writeFixed(at, std::fabs(value), format.decimals, true);
    }
    case NumberStyle::Percent: {
      char* end = writeFixed(out, value * 100.0, format.decimals, false);
      if (end != nullptr) *end++ = '%';
      return end;
    }
    default: return nullptr;
  }
}

}  // namespace sc5host
