// The descriptor table: display kind, flags and parameter to a number style,
// its decimals and separators, its strftime pattern and its workbook format.
#include "number_format.h"

#include <algorithm>

#include "joined.h"
#include "sc5filter.h"

namespace sc5host {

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
// Bit 0 of FX_FLAGS_SEPARATED marks thousands separators.
constexpr uint32_t kThousandsFlag = FX_FLAGS_SEPARATED & 0x1;
constexpr int kMaxDecimals = 15;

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
  std::string decimals;
  if (format.decimals > 0)
    decimals.append(1, '.').append(static_cast<size_t>(format.decimals), '0');
  const std::string_view integer = format.thousands ? "#,##0" : "0";
  switch (format.style) {
    case NumberStyle::Fixed: return joined({integer, decimals});
    case NumberStyle::Currency: return joined({"\"$\"#,##0", decimals});
    case NumberStyle::Percent: return joined({"0", decimals, "%"});
    case NumberStyle::Scientific: return joined({"0", decimals, "E+00"});
    case NumberStyle::Date:
    case NumberStyle::Time: return format.workbook;
    case NumberStyle::General: break;
  }
  return "General";
}

std::string_view styleName(NumberStyle style) {
  switch (style) {
    case NumberStyle::Fixed: return "fixed";
    case NumberStyle::Currency: return "currency";
    case NumberStyle::Percent: return "percent";
    case NumberStyle::Scientific: return "scientific";
    case NumberStyle::Date: return "date";
    case NumberStyle::Time: return "time";
    default: return "general";
  }
}

std::string_view alignmentName(uint32_t code) {
  switch (code) {
    case FxAlignLeft: return "left";
    case FxAlignRight: return "right";
    case FxAlignCentre: return "center";
    case FxAlignRepeat: return "repeat";
    default: return "none";
  }
}

}  // namespace sc5host
