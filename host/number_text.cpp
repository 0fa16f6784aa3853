// Rendering numbers by their display descriptor: general, fixed, currency,
// percent, scientific, dates and times.
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "calendar.h"
#include "number_format.h"

namespace sc5host {

std::string shortestNumber(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

namespace {

// A number rounded as a spreadsheet shows it: the shortest decimal that
// reads back as the double (the number as it was entered), rounded half
// away from zero.  `digits` are the significant digits, `exponent` the
// power of ten of the first one.
struct Decimal {
  bool negative = false;
  char digits[24] = {};  // at most 17 significant digits, one more after a carry
  int count = 0;
  int exponent = 0;

  void setZero(int power) {
    digits[0] = '0';
    count = 1;
    exponent = power;
  }
  bool isZero() const {
    for (int i = 0; i < count; ++i)
      if (digits[i] != '0') return false;
    return true;
  }
  char digitAt(int power) const {
    const int index = exponent - power;
    return index >= 0 && index < count ? digits[index] : '0';
  }
};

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

// Keeps the digits down to the power of ten `lowest`, rounding half away
// from zero.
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

// Plain notation with exactly `decimals` decimals.
std::string plain(const Decimal& d, int decimals) {
  // At most 2^15 whole digits reach here (a double's exponent), so the text
  // is built in place once its length is known.
  const int whole = std::max(d.exponent, 0) + 1;
  const bool minus = d.negative && !d.isZero();
  std::string out(static_cast<size_t>(minus) + static_cast<size_t>(whole) +
                      (decimals > 0 ? static_cast<size_t>(decimals) + 1 : 0),
                  '0');
  char* at = out.data();
  if (minus) *at++ = '-';
  for (int power = whole - 1; power >= 0; --power) *at++ = d.digitAt(power);
  if (decimals > 0) *at++ = '.';
  for (int power = -1; power >= -decimals; --power) *at++ = d.digitAt(power);
  return out;
}

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The common case without the decimal machinery: a value entered with at
// most `decimals` decimals is value * 10^decimals, a whole number below
// 2^53, which divided back gives the value itself.
bool scaledExactly(double value, int decimals, int64_t& scaled) {
  const double up = value * kPowersOfTen[decimals];
  if (!(std::fabs(up) < 9007199254740992.0)) return false;
  const double whole = std::nearbyint(up);
  if (whole / kPowersOfTen[decimals] != value) return false;
  scaled = static_cast<int64_t>(whole);
  return true;
}

std::string withPoint(int64_t scaled, int decimals) {
  // "-", up to 20 digits, the point and up to 15 decimals' leading zeros.
  char digits[24];
  const bool negative = scaled < 0;
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  const int count =
      static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  // Leading zeros so that a digit stands before the point.
  const int padded = std::max(count, decimals + 1);
  char out[48];
  char* at = out;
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
  return std::string(out, at);
}

std::string fixed(double value, int decimals) {
  if (!std::isfinite(value)) return shortestNumber(value);
  if (int64_t scaled = 0; scaledExactly(value, decimals, scaled))
    return withPoint(scaled, decimals);
  Decimal d = shortestDecimal(value);
  roundAt(d, -decimals);
  return plain(d, decimals);
}

// A general-format number: `digits` significant digits, trailing zeros
// dropped, plain notation for powers of ten from `lowest` to below
// `highest`, scientific notation outside.
struct GeneralStyle {
  int digits;
  int lowest;
  int highest;
};

// As a spreadsheet's column shows it: ten digits, plain from 1e-5 to 1e10.
constexpr GeneralStyle kShownGeneral = {10, -5, 10};
// As a spreadsheet writes it at full width: fifteen digits, plain from 1e-6
// to 1e15 (a computed 0.30000000000000004 is 0.3, 1234567890123 stays whole).
constexpr GeneralStyle kFullGeneral = {15, -6, 15};

std::string general(double value, const GeneralStyle& style) {
  if (!std::isfinite(value)) return shortestNumber(value);
  if (value == 0) return "0";
  // Whole numbers and numbers of few decimals, within the digits, as they stand.
  const double limit = kPowersOfTen[style.digits];
  if (std::fabs(value) < limit / 10) {
    for (int decimals = 0; decimals <= 4; ++decimals) {
      int64_t scaled = 0;
      if (scaledExactly(value, decimals, scaled)) {
        if (std::fabs(static_cast<double>(scaled)) >= limit) break;
        return withPoint(scaled, decimals);
      }
    }
  }
  Decimal d = shortestDecimal(value);
  roundAt(d, d.exponent - (style.digits - 1));
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  if (d.exponent < style.lowest || d.exponent >= style.highest) {
    std::string out = d.negative ? "-" : "";
    out += d.digits[0];
    if (d.count > 1) out.append(".").append(d.digits + 1, static_cast<size_t>(d.count - 1));
    char exponent[8];
    std::snprintf(exponent, sizeof exponent, "E%+03d", d.exponent);
    return out + exponent;
  }
  return plain(d, std::max(0, d.count - 1 - d.exponent));
}

std::string withThousands(const std::string& digits) {
  const size_t start = digits[0] == '-' ? 1 : 0;
  size_t end = digits.find('.');
  if (end == std::string::npos) end = digits.size();
  std::string out = digits.substr(0, start);
  for (size_t i = start; i < end; ++i) {
    out += digits[i];
    const size_t left = end - i - 1;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  out += digits.substr(end);
  return out;
}

}  // namespace

std::string fitNumber(double value, const Display& display, int32_t dateBase,
                      const RenderOptions& options, size_t width) {
  std::string shown = renderNumber(value, display, dateBase, options);
  if (shown.size() <= width) return shown;
  if (!options.raw && numberFormat(display).style == NumberStyle::General && std::isfinite(value)) {
    // Fewer decimals while every whole digit stays, then E notation with
    // fewer digits.
    const int exponent = value == 0 ? 0 : shortestDecimal(value).exponent;
    for (int digits = kShownGeneral.digits - 1; digits > exponent && digits >= 1; --digits) {
      shown = general(value, {digits, kShownGeneral.lowest, kShownGeneral.highest});
      if (shown.size() <= width) return shown;
    }
    for (int digits = kShownGeneral.digits; digits >= 1; --digits) {
      shown = general(value, {digits, 1000, 1000});  // every exponent in E notation
      if (shown.size() <= width) return shown;
    }
  }
  return std::string(width, '#');
}

const char* specialMarker(CellKind kind, double value) {
  switch (kind) {
    case CellKind::Infinity: return value < 0 ? "-#INF" : "#INF";
    case CellKind::NotANumber: return "#NAN";
    default: return "#ERR";
  }
}

std::string renderNumber(double value, const Display& display, int32_t dateBase,
                         const RenderOptions& options) {
  if (options.raw) return shortestNumber(value);
  const NumberFormat format = numberFormat(display);
  switch (format.style) {
    case NumberStyle::General:
      return general(value, options.fullPrecision ? kFullGeneral : kShownGeneral);
    case NumberStyle::Fixed: {
      const std::string digits = fixed(value, format.decimals);
      return format.thousands ? withThousands(digits) : digits;
    }
    case NumberStyle::Currency: {
      const std::string digits = withThousands(fixed(std::fabs(value), format.decimals));
      return (value < 0 ? "-$" : "$") + digits;
    }
    case NumberStyle::Percent: return fixed(value * 100.0, format.decimals) + "%";
    case NumberStyle::Scientific: {
      char buffer[64];
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                        std::chars_format::scientific, format.decimals);
      std::string text(buffer, result.ptr);
      for (char& c : text)
        if (c == 'e') c = 'E';
      return text;
    }
    case NumberStyle::Date:
    case NumberStyle::Time: {
      if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return shortestNumber(value);
      const bool time = format.style == NumberStyle::Time;
      const std::string& chosen = time ? options.timeFormat : options.dateFormat;
      const char* pattern = !chosen.empty()    ? chosen.c_str()
                            : options.isoDates ? (time ? "%H:%M:%S" : "%Y-%m-%d")
                                               : format.pattern;
      return formatSerial(pattern, value, dateBase);
    }
  }
  return shortestNumber(value);
}

}  // namespace sc5host
