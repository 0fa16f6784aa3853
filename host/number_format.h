// What a number's display descriptor means to this host: one table that
// maps the module's display kind, flags and parameter to a number style,
// used by the text renderer and by the workbook writer alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cell.h"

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
// Names as the outputs spell them: "general", "fixed", "currency",
// "percent", "scientific", "date", "time"; and an alignment code as CSS
// does ("left", "right", "center"), or "repeat" or "none".
std::string_view styleName(NumberStyle style);
std::string_view alignmentName(uint32_t code);
// True for a date or a time of day.
inline bool isDateOrTime(const NumberFormat& format) {
  return format.style == NumberStyle::Date || format.style == NumberStyle::Time;
}

}  // namespace sc5host
