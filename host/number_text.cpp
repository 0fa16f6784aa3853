// Rendering numbers by their display descriptor: general, fixed, currency,
// percent, scientific, dates and times.
#include "number_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "calendar.h"
#include "decimal_digits.h"
#include "number_format.h"

namespace sc5host {

namespace {

void appendShortest(std::string& out, double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Plain notation with exactly `decimals` decimals.
void appendPlain(std::string& out, const Decimal& d, int decimals) {
  // At most 2^15 whole digits reach here (a double's exponent), so the text
  // is made in place once its length is known.
  const int whole = std::max(d.exponent, 0) + 1;
  const bool minus = d.negative && !d.isZero();
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(minus) + static_cast<size_t>(whole) +
             (decimals > 0 ? static_cast<size_t>(decimals) + 1 : 0));
  char* at = out.data() + start;
  if (minus) *at++ = '-';
  for (int power = whole - 1; power >= 0; --power) *at++ = d.digitAt(power);
  if (decimals > 0) *at++ = '.';
  for (int power = -1; power >= -decimals; --power) *at++ = d.digitAt(power);
}

// The common case without the decimal machinery: a value entered with at
// most `decimals` decimals is value * 10^decimals, a whole number, which
// divided back gives the value itself.  Below 2^52 the double's unit in the
// last place, scaled, is below one, so no other number of that many
// decimals reads as the same double, and the shortest decimal is this one.
bool scaledExactly(double value, int decimals, int64_t& scaled) {
  const double up = value * kPowersOfTen[decimals];
  if (!(std::fabs(up) < 4503599627370496.0)) return false;
  const double whole = std::nearbyint(up);
  if (whole / kPowersOfTen[decimals] != value) return false;
  scaled = static_cast<int64_t>(whole);
  return true;
}

// magnitude / 10^decimals with exactly `decimals` decimals (at most 20).
void appendWithPoint(std::string& out, bool negative, uint64_t magnitude, int decimals) {
  char digits[24];
  const int count =
      static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  // Leading zeros so that a digit stands before the point.
  const int padded = std::max(count, decimals + 1);
  char text[48];  // "-", 21 digits, the point
  char* at = text;
  if (negative && magnitude != 0) *at++ = '-';
  for (int i = 0; i < padded - decimals; ++i) {
    const int from = i - (padded - count);
    *at++ = from >= 0 ? digits[from] : '0';
  }
  if (decimals > 0) {
    *at++ = '.';
    for (int i = padded - decimals; i < padded; ++i) {
      const int from = i - (padded - count);
      *at++ = from >= 0 ? digits[from] : '0';
    }
  }
  out.append(text, at);
}

void appendScaled(std::string& out, int64_t scaled, int decimals) {
  const uint64_t magnitude =
      scaled < 0 ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  appendWithPoint(out, scaled < 0, magnitude, decimals);
}

void appendFixed(std::string& out, double value, int decimals) {
  if (!std::isfinite(value)) return appendShortest(out, value);
  if (int64_t scaled = 0; scaledExactly(value, decimals, scaled))
    return appendScaled(out, scaled, decimals);
  if (uint64_t rounded = 0; roundedExactly(value, decimals, rounded))
    return appendWithPoint(out, std::signbit(value), rounded, decimals);
  Decimal d = shortestDecimal(value);
  roundAt(d, -decimals);
  appendPlain(out, d, decimals);
}

// A general number in plain notation from its rounded digits, without
// finding its shortest decimal; false when that cannot be decided so.
bool appendGeneralExactly(std::string& out, double value, const GeneralStyle& style) {
  uint64_t rounded = 0;
  int decimals = 0;
  if (!generalDigitsExactly(value, style, rounded, decimals)) return false;
  const int power = style.digits - 1 - decimals;
  char digits[24];
  int count = static_cast<int>(std::to_chars(digits, digits + sizeof digits, rounded).ptr - digits);
  while (count > 1 && digits[count - 1] == '0') --count;
  char text[48];  // "-", "0.", five zeros, fifteen digits
  char* at = text;
  if (std::signbit(value)) *at++ = '-';
  if (power >= 0) {
    for (int i = 0; i <= power; ++i) *at++ = i < count ? digits[i] : '0';
    if (count > power + 1) {
      *at++ = '.';
      for (int i = power + 1; i < count; ++i) *at++ = digits[i];
    }
  } else {
    *at++ = '0';
    *at++ = '.';
    for (int i = -1; i > power; --i) *at++ = '0';
    for (int i = 0; i < count; ++i) *at++ = digits[i];
  }
  out.append(text, at);
  return true;
}

}  // namespace

bool generalDigitsExactly(double value, const GeneralStyle& style, uint64_t& rounded,
                          int& decimals) {
  const double magnitude = std::fabs(value);
  if (style.lowest < kLowestPlainPower || style.highest > 15 || style.digits > 15) return false;
  if (!(magnitude >= kPlainPowers[style.lowest - kLowestPlainPower] &&
        magnitude < kPlainPowers[style.highest - kLowestPlainPower]))
    return false;
  // The power of ten of the first digit: log10 of the binary exponent, or
  // one more.
  const int binary = static_cast<int>(std::bit_cast<uint64_t>(magnitude) >> 52) - 1022;
  int power = std::max(((binary - 1) * 1233) >> 12, style.lowest);
  if (power + 1 < style.highest && magnitude >= kPlainPowers[power + 1 - kLowestPlainPower])
    ++power;
  // The digits, rounded; a carry into one digit more (or a first digit
  // placed wrong) goes the long way.
  decimals = style.digits - 1 - power;
  if (decimals < 0 || !roundedExactly(value, decimals, rounded)) return false;
  return rounded >= kWholePowersOfTen[style.digits - 1] &&
         rounded < kWholePowersOfTen[style.digits];
}

namespace {

void appendGeneral(std::string& out, double value, const GeneralStyle& style) {
  if (!std::isfinite(value)) return appendShortest(out, value);
  if (value == 0) return out.push_back('0');
  // Whole numbers and numbers of few decimals, within the digits, as they stand.
  const double limit = kPowersOfTen[style.digits];
  if (std::fabs(value) < limit / 10) {
    for (int decimals = 0; decimals <= 4; ++decimals) {
      int64_t scaled = 0;
      if (scaledExactly(value, decimals, scaled)) {
        if (std::fabs(static_cast<double>(scaled)) >= limit) break;
        return appendScaled(out, scaled, decimals);
      }
    }
  }
  if (appendGeneralExactly(out, value, style)) return;
  Decimal d = shortestDecimal(value);
  roundAt(d, d.exponent - (style.digits - 1));
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  if (d.exponent < style.lowest || d.exponent >= style.highest) {
    if (d.negative) out += '-';
    out += d.digits[0];
    if (d.count > 1) out.append(".").append(d.digits + 1, static_cast<size_t>(d.count - 1));
    char exponent[8];
    std::snprintf(exponent, sizeof exponent, "E%+03d", d.exponent);
    out += exponent;
    return;
  }
  appendPlain(out, d, std::max(0, d.count - 1 - d.exponent));
}

std::string general(double value, const GeneralStyle& style) {
  std::string out;
  appendGeneral(out, value, style);
  return out;
}

// Separates the thousands of the whole digits of the number from `start`
// of `out` on, in place.
void insertThousands(std::string& out, size_t start) {
  if (start < out.size() && out[start] == '-') ++start;
  size_t end = out.find('.', start);
  if (end == std::string::npos) end = out.size();
  const size_t whole = end - start;
  if (whole <= 3) return;
  const size_t commas = (whole - 1) / 3;
  const size_t size = out.size();
  out.resize(size + commas);
  char* text = out.data();
  std::memmove(text + end + commas, text + end, size - end);  // the decimals
  size_t to = end + commas;
  for (size_t from = end, run = 0; from > start; ++run) {
    if (run == 3) {
      text[--to] = ',';
      run = 0;
    }
    text[--to] = text[--from];
  }
}

}  // namespace

std::string shortestNumber(double value) {
  std::string out;
  appendShortest(out, value);
  return out;
}

namespace {

// The plain tries of the shortening (the digits down from one fewer than
// the style's while every whole digit stays) in one step: each try's text
// is the shortest decimal rounded at that many digits, so its length
// follows from the digits without writing it, and only the first that fits
// is written, at `out` (kNumberRoom bytes of room).  Null when none fits.
// The first try of writeShortenedPlain for a number of whole digits, from
// the double's bits without its shortest decimal, where they decide the
// rounding (roundedExactly) and the try fits; null for anything else.
char* writeShortenedWhole(char* out, double value, const GeneralStyle& style, size_t width) {
  const double magnitude = std::fabs(value);
  if (style.highest > 15 || style.digits > 15 ||
      !(magnitude >= 1.0 && magnitude < kPlainPowers[style.highest - 1 - kLowestPlainPower]))
    return nullptr;
  // The power of ten of the first digit: never above it (log10 of the
  // binary exponent, then one more where the double reaches the next
  // power); a power placed too low gives one digit too many below.
  const int binary = static_cast<int>(std::bit_cast<uint64_t>(magnitude) >> 52) - 1022;
  int power = std::max(((binary - 1) * 1233) >> 12, 0);
  if (magnitude >= kPlainPowers[power + 1 - kLowestPlainPower]) ++power;
  const bool minus = std::signbit(value);
  const int room = static_cast<int>(std::min<size_t>(width, 64)) - (minus ? 1 : 0) - 1;
  const int digits = std::min(style.digits - 1, std::max(power + 1, room));
  if (digits <= power) return nullptr;
  uint64_t rounded = 0;
  if (!roundedExactly(value, digits - 1 - power, rounded) ||
      rounded < kWholePowersOfTen[digits - 1] || rounded >= kWholePowersOfTen[digits])
    return nullptr;
  char text[24];
  std::to_chars(text, text + sizeof text, rounded);
  int count = digits;
  while (count > 1 && text[count - 1] == '0') --count;
  const size_t size = static_cast<size_t>(minus) + static_cast<size_t>(power + 1) +
                      (count > power + 1 ? static_cast<size_t>(count - power) : 0);
  if (size > width) return nullptr;
  char* at = out;
  if (minus) *at++ = '-';
  std::memcpy(at, text, static_cast<size_t>(power + 1));
  at += power + 1;
  if (count > power + 1) {
    *at++ = '.';
    std::memcpy(at, text + power + 1, static_cast<size_t>(count - power - 1));
    at += count - power - 1;
  }
  return at;
}

char* writeShortenedPlain(char* out, double value, const GeneralStyle& style, size_t width) {
  if (value == 0) {
    if (width < 1) return nullptr;
    *out = '0';
    return out + 1;
  }
  if (char* end = writeShortenedWhole(out, value, style, width)) return end;
  const Decimal d = shortestDecimal(value);
  int most = style.digits - 1;
  if (d.exponent >= 0 && d.exponent + 1 < style.highest) {
    // Whole digits in plain notation: a try of more digits than the width
    // holds (with a point) fits only where its rounding ends in zeros, and
    // then it is the number the try at that many digits gives, the one
    // nearest the shortest decimal at both; so the tries begin there.
    const int room = static_cast<int>(std::min<size_t>(width, 64)) - (d.negative ? 1 : 0) - 1;
    most = std::min(most, std::max(d.exponent + 1, room));
  }
  for (int digits = most; digits > d.exponent && digits >= 1; --digits) {
    // Rounded half away from zero at `digits`, trailing zeros dropped: the
    // digits kept, the one raised by a carry (-1: none; all nines carried
    // give a single 1 a power higher).
    int count = d.count;
    int raised = -1;
    int exponent = d.exponent;
    if (digits < d.count) {
      count = digits;
      if (d.digits[digits] >= '5') {
        int i = digits - 1;
        while (i >= 0 && d.digits[i] == '9') --i;
        if (i >= 0) {
          raised = i;
          count = i + 1;
        } else {
          count = 1;
          ++exponent;
        }
      }
      if (raised < 0 && exponent == d.exponent)
        while (count > 1 && d.digits[count - 1] == '0') --count;
    }
    const bool scientific = exponent < style.lowest || exponent >= style.highest;
    const int decimals = std::max(0, count - 1 - exponent);
    const size_t size = static_cast<size_t>(d.negative) +
                        (scientific ? 1 + (count > 1 ? static_cast<size_t>(count) : 0) +
                                          (exponent <= -100 || exponent >= 100 ? 5 : 4)
                                    : static_cast<size_t>(std::max(exponent, 0) + 1) +
                                          (decimals > 0 ? static_cast<size_t>(decimals) + 1 : 0));
    if (size > width) continue;
    char kept[24];
    if (exponent != d.exponent) {
      kept[0] = '1';
    } else {
      std::memcpy(kept, d.digits, static_cast<size_t>(count));
      if (raised >= 0) ++kept[raised];
    }
    char* at = out;
    if (d.negative) *at++ = '-';
    if (scientific) {
      *at++ = kept[0];
      if (count > 1) {
        *at++ = '.';
        std::memcpy(at, kept + 1, static_cast<size_t>(count - 1));
        at += count - 1;
      }
      char power[16];
      std::snprintf(power, sizeof power, "E%+03d", exponent);
      const size_t length = std::strlen(power);
      std::memcpy(at, power, length);
      return at + length;
    }
    const auto digitAt = [&](int power) {
      const int index = exponent - power;
      return index >= 0 && index < count ? kept[index] : '0';
    };
    for (int power = std::max(exponent, 0); power >= 0; --power) *at++ = digitAt(power);
    if (decimals > 0) {
      *at++ = '.';
      for (int power = -1; power >= -decimals; --power) *at++ = digitAt(power);
    }
    return at;
  }
  return nullptr;
}

// What a column of `width` characters shows of a number whose text is
// wider: a general number shortened, else `width` #.
void appendShortened(std::string& out, double value, const Display& display,
                     const RenderOptions& options, size_t width, bool fast) {
  if (!options.raw && numberFormat(display).style == NumberStyle::General && std::isfinite(value)) {
    // Fewer decimals while every whole digit stays, then E notation with
    // fewer digits, from the digits the number was written with.
    const GeneralStyle& style = options.fullPrecision ? kFullGeneral : kShownGeneral;
    if (fast) {
      char text[kNumberRoom];
      if (const char* end = writeShortenedPlain(text, value, style, width)) {
        out.append(text, static_cast<size_t>(end - text));
        return;
      }
    } else {
      const int exponent = value == 0 ? 0 : shortestDecimal(value).exponent;
      for (int digits = style.digits - 1; digits > exponent && digits >= 1; --digits) {
        const std::string shown = general(value, {digits, style.lowest, style.highest});
        if (shown.size() <= width) {
          out += shown;
          return;
        }
      }
    }
    for (int digits = style.digits; digits >= 1; --digits) {
      const std::string shown =
          general(value, {digits, 1000, 1000});  // every exponent in E notation
      if (shown.size() <= width) {
        out += shown;
        return;
      }
    }
  }
  out.append(width, '#');
}

std::string fit(double value, const Display& display, int32_t dateBase,
                const RenderOptions& options, size_t width, bool fast) {
  std::string shown;
  if (fast) {
    appendNumber(shown, value, display, dateBase, options);
  } else {
    appendNumberWithoutFastPaths(shown, value, display, dateBase, options);
  }
  if (shown.size() <= width) return shown;
  shown.clear();
  appendShortened(shown, value, display, options, width, fast);
  return shown;
}

}  // namespace

std::string fitNumber(double value, const Display& display, int32_t dateBase,
                      const RenderOptions& options, size_t width) {
  return fit(value, display, dateBase, options, width, true);
}

std::string fitNumberWithoutFastPaths(double value, const Display& display, int32_t dateBase,
                                      const RenderOptions& options, size_t width) {
  return fit(value, display, dateBase, options, width, false);
}

void appendFittedNumber(std::string& out, double value, const Display& display,
                        const RenderOptions& options, size_t width) {
  appendShortened(out, value, display, options, width, true);
}

const char* specialMarker(CellKind kind, double value) {
  switch (kind) {
    case CellKind::Infinity: return value < 0 ? "-#INF" : "#INF";
    case CellKind::NotANumber: return "#NAN";
    default: return "#ERR";
  }
}

void appendNumber(std::string& out, double value, const Display& display, int32_t dateBase,
                  const RenderOptions& options) {
  char text[kNumberRoom];
  if (const char* end = writeNumber(text, value, display, options)) {
    out.append(text, static_cast<size_t>(end - text));
    return;
  }
  appendNumberWithoutFastPaths(out, value, display, dateBase, options);
}

void appendNumberWithoutFastPaths(std::string& out, double value, const Display& display,
                                  int32_t dateBase, const RenderOptions& options) {
  if (options.raw) return appendShortest(out, value);
  const NumberFormat format = numberFormat(display);
  if (options.values && !isDateOrTime(format)) return appendShortest(out, value);
  switch (format.style) {
    case NumberStyle::General:
      return appendGeneral(out, value, options.fullPrecision ? kFullGeneral : kShownGeneral);
    case NumberStyle::Fixed: {
      const size_t start = out.size();
      appendFixed(out, value, format.decimals);
      if (format.thousands) insertThousands(out, start);
      return;
    }
    case NumberStyle::Currency: {
      out += value < 0 ? "-$" : "$";
      const size_t start = out.size();
      appendFixed(out, std::fabs(value), format.decimals);
      return insertThousands(out, start);
    }
    case NumberStyle::Percent:
      appendFixed(out, value * 100.0, format.decimals);
      return out.push_back('%');
    case NumberStyle::Scientific: {
      char buffer[64];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                        std::chars_format::scientific, format.decimals);
      for (char* c = buffer; c != result.ptr; ++c)
        if (*c == 'e') *c = 'E';
      out.append(buffer, result.ptr);
      return;
    }
    case NumberStyle::Date:
    case NumberStyle::Time: {
      if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return appendShortest(out, value);
      const bool time = format.style == NumberStyle::Time;
      const std::string& chosen = time ? options.timeFormat : options.dateFormat;
      const char* pattern = !chosen.empty()    ? chosen.c_str()
                            : options.isoDates ? (time ? "%H:%M:%S" : "%Y-%m-%d")
                                               : format.pattern;
      out += formatSerial(pattern, value, dateBase);
      return;
    }
  }
  appendShortest(out, value);
}

std::string renderNumber(double value, const Display& display, int32_t dateBase,
                         const RenderOptions& options) {
  std::string out;
  appendNumber(out, value, display, dateBase, options);
  return out;
}

}  // namespace sc5host
