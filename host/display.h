// What a number's display descriptor means to this host: one table that
// maps the module's display kind, flags and parameter to a number style,
// used by the text renderer and by the workbook writer alike.
#pragma once

#include <cstdint>
#include <string>

#include "reader.h"

namespace sc5host {

enum class NumberStyle : uint8_t { General, Fixed, Currency, Percent, Scientific, Date, Time };

struct NumberFormat {
  NumberStyle style = NumberStyle::General;
  int decimals = 0;
  bool thousands = false;
  const char* pattern = nullptr;     // strftime pattern of a date or time
  const char* workbook = "General";  // the equivalent workbook number format
};

// The format of a number with this descriptor.  For the fixed-point
// styles the workbook format is built from the decimals and separators.
NumberFormat numberFormat(const Display& display);
std::string workbookFormat(const NumberFormat& format);

struct RenderOptions {
  bool raw = false;        // values as stored: shortest round-trip numbers, date serials
  std::string dateFormat;  // strftime pattern replacing the file's date styles
  bool isoDates = false;   // ISO 8601 dates unless dateFormat is given
};

// The text a spreadsheet would show for a number cell.
std::string renderNumber(double value, const Display& display, int32_t dateBase,
                         const RenderOptions& options);
// The shortest text that reads back as the same double.
std::string shortestNumber(double value);
// Markers of the special values.
const char* specialMarker(CellKind kind, double value);

// Date serials: serial 61 is 1 March 1900 (the date base the module
// announces as a Julian Day Number), counted on the proleptic Gregorian
// calendar; this matches the 1900 date system of workbooks from 61 on.
struct CivilDate {
  int32_t year;
  uint32_t month;  // 1..12
  uint32_t day;    // 1..31
};
CivilDate dateOfSerial(double serial, int32_t dateBase);
// The workbook serial of a date serial announced with `dateBase`.
double workbookSerial(double serial, int32_t dateBase);

}  // namespace sc5host
