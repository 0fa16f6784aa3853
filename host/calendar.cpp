// Date serials to civil dates, and to text through strftime.
#include "calendar.h"

#include <cmath>
#include <ctime>
#include <string_view>

namespace sc5host {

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

namespace {

// The Julian Day Number of 1 January 1970, the Unix epoch.
constexpr int64_t kUnixEpochJulianDay = 2440588;

int64_t julianDayOf(double serial, int32_t dateBase) {
  constexpr int64_t kBaseSerial = 61;
  return int64_t{dateBase} + static_cast<int64_t>(std::floor(serial)) - kBaseSerial;
}

// The Julian Day Number of a civil date (the inverse of Richards' algorithm).
int64_t julianDayOfDate(int64_t year, int64_t month, int64_t day) {
  const int64_t a = (14 - month) / 12;
  const int64_t y = year + 4800 - a;
  const int64_t m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// `pattern` with %s replaced by the seconds since the epoch, in UTC (the C
// library's %s would read the broken-down time as local time).
std::string withEpochSeconds(std::string_view pattern, int64_t seconds) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 's') {
        out += std::to_string(seconds);
        ++i;
        continue;
      }
      out += pattern[i];
      out += pattern[++i];  // %% and every other conversion as they are
      continue;
    }
    out += pattern[i];
  }
  return out;
}

}  // namespace

double serialOfDate(const CivilDate& date, int32_t dateBase) {
  constexpr int64_t kBaseSerial = 61;
  return static_cast<double>(julianDayOfDate(date.year, date.month, date.day) - dateBase +
                             kBaseSerial);
}

std::string formatSerial(const char* pattern, double serial, int32_t dateBase) {
  const CivilDate date = dateOfSerial(serial, dateBase);
  const int64_t julianDay = julianDayOf(serial, dateBase);
  const double fraction = serial - std::floor(serial);
  auto seconds = static_cast<int>(std::lround(fraction * 86400.0));
  if (seconds >= 86400) seconds = 86399;
  // A complete broken-down time in UTC, so that every field strftime
  // derives (weekday, day of the year, week numbers) is right.
  std::tm tm{};
  tm.tm_year = date.year - 1900;
  tm.tm_mon = static_cast<int>(date.month) - 1;
  tm.tm_mday = static_cast<int>(date.day);
  tm.tm_hour = seconds / 3600;
  tm.tm_min = seconds / 60 % 60;
  tm.tm_sec = seconds % 60;
  tm.tm_wday = static_cast<int>((julianDay + 1) % 7);  // Julian Day 0 was a Monday
  tm.tm_yday = static_cast<int>(julianDay - julianDayOfDate(date.year, 1, 1));
  tm.tm_isdst = 0;
  tm.tm_gmtoff = 0;
  tm.tm_zone = "UTC";
  // A marker character ends the pattern, so that a result of nothing is
  // told from one that did not fit, and the buffer grows until it fits.
  const std::string full =
      withEpochSeconds(pattern, (julianDay - kUnixEpochJulianDay) * 86400 + seconds) + "|";
  std::string buffer(256, '\0');
  for (;;) {
    const size_t n = std::strftime(buffer.data(), buffer.size(), full.c_str(), &tm);
    if (n > 0) return buffer.substr(0, n - 1);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace sc5host
