// Rendering numbers by their display descriptor: general, fixed, currency,
// percent, scientific, dates and times.
#include "display.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace sc5host {

std::string shortestNumber(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

namespace {

// Display kind 6 (dates): the style by flags and parameter.
struct DateStyle {
  uint32_t flags;
  uint32_t param;
  const char* pattern;
  const char* workbook;
};

// clang-format off
constexpr DateStyle kDateStyles[] = {
    {FX_DATE_DAY_MONTH_YEAR_FLAGS,        FX_DATE_DAY_MONTH_YEAR_PARAM,        "%d-%b-%Y", "dd\\-mmm\\-yyyy"},
    {FX_DATE_MONTH_DAY_YEAR_FLAGS,        FX_DATE_MONTH_DAY_YEAR_PARAM,        "%m/%d/%y", "mm/dd/yy"},
    {FX_DATE_DAY_MONTH_YEAR_DOTTED_FLAGS, FX_DATE_DAY_MONTH_YEAR_DOTTED_PARAM, "%d.%m.%y", "dd.mm.yy"},
    {FX_DATE_YEAR_MONTH_DAY_FLAGS,        FX_DATE_YEAR_MONTH_DAY_PARAM,        "%y-%m-%d", "yy\\-mm\\-dd"},
    {FX_DATE_MONTH_YEAR_FLAGS,            FX_DATE_MONTH_YEAR_PARAM,            "%b %Y",    "mmm\\ yyyy"},
};
// clang-format on
constexpr DateStyle kIsoDate = {0, 0, "%Y-%m-%d", "yyyy\\-mm\\-dd"};

// Display kind 7 (times of day): by flags.
constexpr DateStyle kTimeStyles[] = {
    {FX_TIME_HOURS_MINUTES_FLAGS, FX_TIME_PARAM, "%H:%M", "hh:mm"},
    {FX_TIME_HOURS_MINUTES_SECONDS_FLAGS, FX_TIME_PARAM, "%H:%M:%S", "hh:mm:ss"},
};

// The descriptor table: display kind to style; decimals come from the
// parameter, thousands separators from flags bit 0.
// clang-format off
constexpr NumberStyle kStyleOfKind[8] = {
    NumberStyle::General,    // FxDisplayGeneral
    NumberStyle::Currency,   // FxDisplayCurrency
    NumberStyle::Percent,    // FxDisplayPercent
    NumberStyle::Scientific, // FxDisplayScientific
    NumberStyle::Fixed,      // FxDisplayFixed
    NumberStyle::General,    // 5: not used by the module
    NumberStyle::Date,       // FxDisplayDate
    NumberStyle::Time,       // FxDisplayTime
};
// clang-format on

// Bit 0 of FX_FLAGS_SEPARATED marks thousands separators.
constexpr uint32_t kThousandsFlag = FX_FLAGS_SEPARATED & 0x1;
constexpr int kMaxDecimals = 15;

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
  std::string out = d.negative && !d.isZero() ? "-" : "";
  for (int power = std::max(d.exponent, 0); power >= 0; --power) out += d.digitAt(power);
  if (decimals > 0) out += '.';
  for (int power = -1; power >= -decimals; --power) out += d.digitAt(power);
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
  char buffer[32];
  const bool negative = scaled < 0;
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  char* end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
  std::string digits(buffer, end);
  if (static_cast<int>(digits.size()) <= decimals)
    digits.insert(0, static_cast<size_t>(decimals + 1) - digits.size(), '0');
  std::string out = negative && magnitude != 0 ? "-" : "";
  out.append(digits, 0, digits.size() - static_cast<size_t>(decimals));
  if (decimals > 0) {
    out += '.';
    out.append(digits, digits.size() - static_cast<size_t>(decimals), std::string::npos);
  }
  return out;
}

std::string fixed(double value, int decimals) {
  if (!std::isfinite(value)) return shortestNumber(value);
  if (int64_t scaled = 0; scaledExactly(value, decimals, scaled))
    return withPoint(scaled, decimals);
  Decimal d = shortestDecimal(value);
  roundAt(d, -decimals);
  return plain(d, decimals);
}

// Ten significant digits, trailing zeros dropped; scientific notation
// outside 1e-5 to 1e10, as a general format shows numbers.
std::string general(double value) {
  if (!std::isfinite(value)) return shortestNumber(value);
  if (value == 0) return "0";
  // Whole numbers and numbers of few decimals, within ten digits, as they stand.
  if (std::fabs(value) < 1e9) {
    for (int decimals = 0; decimals <= 4; ++decimals) {
      int64_t scaled = 0;
      if (scaledExactly(value, decimals, scaled)) {
        if (std::fabs(static_cast<double>(scaled)) >= 1e10) break;
        return withPoint(scaled, decimals);
      }
    }
  }
  Decimal d = shortestDecimal(value);
  roundAt(d, d.exponent - 9);
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  if (d.exponent < -5 || d.exponent >= 10) {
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

std::string formatTime(const char* pattern, double serial, int32_t dateBase) {
  const CivilDate date = dateOfSerial(serial, dateBase);
  double fraction = serial - std::floor(serial);
  auto seconds = static_cast<int>(std::lround(fraction * 86400.0));
  if (seconds >= 86400) seconds = 86399;
  std::tm tm{};
  tm.tm_year = date.year - 1900;
  tm.tm_mon = static_cast<int>(date.month) - 1;
  tm.tm_mday = static_cast<int>(date.day);
  tm.tm_hour = seconds / 3600;
  tm.tm_min = seconds / 60 % 60;
  tm.tm_sec = seconds % 60;
  char buffer[256];
  const size_t n = std::strftime(buffer, sizeof buffer, pattern, &tm);
  return std::string(buffer, n);
}

}  // namespace

NumberFormat numberFormat(const Display& display) {
  NumberFormat format;
  format.style = display.kind < 8 ? kStyleOfKind[display.kind] : NumberStyle::General;
  switch (format.style) {
    case NumberStyle::Date: {
      const DateStyle* style = &kIsoDate;
      for (const DateStyle& s : kDateStyles)
        if (s.flags == display.flags && s.param == display.param) style = &s;
      format.pattern = style->pattern;
      format.workbook = style->workbook;
      break;
    }
    case NumberStyle::Time: {
      const DateStyle* style = &kTimeStyles[1];
      for (const DateStyle& s : kTimeStyles)
        if (s.flags == display.flags) style = &s;
      format.pattern = style->pattern;
      format.workbook = style->workbook;
      break;
    }
    case NumberStyle::General: break;
    default:
      format.decimals = static_cast<int>(std::min<uint32_t>(display.param, kMaxDecimals));
      format.thousands = (display.flags & kThousandsFlag) != 0;
      break;
  }
  return format;
}

std::string workbookFormat(const NumberFormat& format) {
  const std::string decimals =
      format.decimals > 0 ? "." + std::string(static_cast<size_t>(format.decimals), '0') : "";
  const std::string integer = format.thousands ? "#,##0" : "0";
  switch (format.style) {
    case NumberStyle::Fixed: return integer + decimals;
    case NumberStyle::Currency: return "\"$\"" + std::string("#,##0") + decimals;
    case NumberStyle::Percent: return "0" + decimals + "%";
    case NumberStyle::Scientific: return "0" + decimals + "E+00";
    case NumberStyle::Date:
    case NumberStyle::Time: return format.workbook;
    case NumberStyle::General: break;
  }
  return "General";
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
    case NumberStyle::General: return general(value);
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
      const char* pattern = !options.dateFormat.empty() ? options.dateFormat.c_str()
                            : options.isoDates
                                ? (format.style == NumberStyle::Time ? "%H:%M:%S" : "%Y-%m-%d")
                                : format.pattern;
      return formatTime(pattern, value, dateBase);
    }
  }
  return shortestNumber(value);
}

CivilDate dateOfSerial(double serial, int32_t dateBase) {
  // Days from 1 March 1900 (serial 61), as a Julian Day Number, then the
  // civil date of that day.
  constexpr int64_t kBaseSerial = 61;
  const int64_t julianDay =
      int64_t{dateBase} + static_cast<int64_t>(std::floor(serial)) - kBaseSerial;
  // Julian Day Number to Gregorian date (Richards' algorithm).
  const int64_t f = julianDay + 1401 + (((4 * julianDay + 274277) / 146097) * 3) / 4 - 38;
  const int64_t e = 4 * f + 3;
  const int64_t g = (e % 1461) / 4;
  const int64_t h = 5 * g + 2;
  const int64_t day = (h % 153) / 5 + 1;
  const int64_t month = (h / 153 + 2) % 12 + 1;
  const int64_t year = e / 1461 - 4716 + (12 + 2 - month) / 12;
  return {static_cast<int32_t>(year), static_cast<uint32_t>(month), static_cast<uint32_t>(day)};
}

double workbookSerial(double serial, int32_t dateBase) {
  // Workbooks count 1 March 1900 as 61 as well; a file whose base differs
  // is moved by the difference.
  constexpr int32_t kFirstOfMarch1900 = 2415080;
  return serial + (dateBase - kFirstOfMarch1900);
}

}  // namespace sc5host
