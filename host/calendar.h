// Date serials on the calendar: serial 61 is 1 March 1900 (the date base
// the module announces as a Julian Day Number), counted on the proleptic
// Gregorian calendar; this matches the 1900 date system of workbooks from
// 61 on.
#pragma once

#include <cstdint>
#include <string>

namespace sc5host {

struct CivilDate {
  int32_t year;
  uint32_t month;  // 1..12
  uint32_t day;    // 1..31
};
CivilDate dateOfSerial(double serial, int32_t dateBase);
// The date serial of a civil date, the inverse of dateOfSerial.
double serialOfDate(const CivilDate& date, int32_t dateBase);
// The workbook serial of a date serial announced with `dateBase`.
double workbookSerial(double serial, int32_t dateBase);
// A serial's date and time of day through a strftime pattern.
std::string formatSerial(const char* pattern, double serial, int32_t dateBase);

}  // namespace sc5host
