// The text of a number as a spreadsheet shows it, by its display
// descriptor: general, fixed, currency, percent, scientific, dates and times.
#pragma once

#include <cstdint>
#include <string>

#include "cell.h"

namespace sc5host {

struct RenderOptions {
  bool raw = false;        // values as stored: shortest round-trip numbers, date serials
  bool values = false;     // numbers as stored (shortest round-trip), dates and times as shown
  std::string dateFormat;  // strftime pattern replacing the file's date styles
  std::string timeFormat;  // likewise for times of day
  bool isoDates = false;   // ISO 8601 dates unless dateFormat is given
  // General numbers to 15 significant digits, as written at full width,
  // instead of the 10 a column shows.
  bool fullPrecision = false;
};

// The text a spreadsheet would show for a number cell, appended to `out`
// (which then grows only while it is smaller than a text it has held).
void appendNumber(std::string& out, double value, const Display& display, int32_t dateBase,
                  const RenderOptions& options);
// The same text on its own.
std::string renderNumber(double value, const Display& display, int32_t dateBase,
                         const RenderOptions& options);
// The shortest text that reads back as the same double.
std::string shortestNumber(double value);
// The number as a column of `width` characters shows it: its text when it
// fits; a general number shortened to fit (fewer decimals while every
// whole digit stays, then E notation with fewer digits, from the 10 or,
// with fullPrecision, 15 digits it is written with); else `width` #.
std::string fitNumber(double value, const Display& display, int32_t dateBase,
                      const RenderOptions& options, size_t width);
// Markers of the special values.
const char* specialMarker(CellKind kind, double value);

}  // namespace sc5host
