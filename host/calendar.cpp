// Date serials to civil dates, and to text through strftime.
#include "calendar.h"

#include <cmath>
#include <ctime>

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

std::string formatSerial(const char* pattern, double serial, int32_t dateBase) {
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

}  // namespace sc5host
