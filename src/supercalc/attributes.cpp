// Decoding, inheritance and mapping of display attributes.  Every table is
// laid out as data, row for row.
#include "supercalc/attributes.h"

namespace sc5 {

namespace {

struct KindAndDecimals {
  uint8_t kind;
  uint8_t decimals;
};

// Byte form: kind byte and added decimal count by bit 5 and bits 0-2.
// clang-format off
constexpr KindAndDecimals kByteFormKinds[16] = {
    // bit 5 clear, bits 0-2 = 0..7
    {0x00, 0}, {0x82, 2}, {0x02, 0}, {0x03, 0}, {0x01, 0}, {0x05, 0}, {0x01, 0}, {0x01, 0},
    // bit 5 set, bits 0-2 = 0..7
    {0x87, 2}, {0x87, 2}, {0x87, 2}, {0x87, 2}, {0x87, 0}, {0x88, 0}, {0x88, 0}, {0x89, 2},
};
// clang-format on

struct CodeFormEntry {
  uint8_t kind;
  uint8_t detail;
  bool countFromByte;  // decimal count = bits 0-3 of the format byte
};

constexpr uint8_t kCodeFormDetail = 0x50;  // text and number alignment code 1

// Code form, groups 0 to 6 (bits 4-6 of the format byte; bit 7 unused).
// clang-format off
constexpr CodeFormEntry kCodeFormGroups[7] = {
    {0x82, kCodeFormDetail, true},   // 0: class 2, decimals
    {0x84, kCodeFormDetail, true},   // 1: class 4, decimals
    {0x87, kCodeFormDetail, true},   // 2: class 7, decimals
    {0x89, kCodeFormDetail, true},   // 3: class 9, decimals
    {0x88, kCodeFormDetail, true},   // 4: class 8, decimals
    {0x01, kCodeFormDetail, false},  // 5: class 1
    {0x01, kCodeFormDetail, false},  // 6: class 1
};
// clang-format on

// Code form, group 7, by bits 0-3 of the format byte.
// clang-format off
constexpr CodeFormEntry kCodeFormGroup7[16] = {
    {0x06, 0x50, false},  //  0: class 6
    {0x01, 0x50, false},  //  1: class 1
    {0x1B, 0x50, false},  //  2: class 11, sub-code 1
    {0x2B, 0x50, false},  //  3: class 11, sub-code 2
    {0x3B, 0x50, false},  //  4: class 11, sub-code 3
    {0x01, 0x90, false},  //  5: class 1, number alignment code 2
    {0x01, 0x50, false},  //  6: class 1
    {0x6C, 0x50, false},  //  7: class 12, sub-code 6
    {0x7C, 0x50, false},  //  8: class 12, sub-code 7
    {0x4B, 0x50, false},  //  9: class 11, sub-code 4
    {0x5B, 0x50, false},  // 10: class 11, sub-code 5
    {0x6C, 0x50, false},  // 11: class 12, sub-code 6
    {0x7C, 0x50, false},  // 12: class 12, sub-code 7
    {0x01, 0x50, false},  // 13: class 1
    {0x01, 0x50, false},  // 14: class 1
    {0x01, 0x50, false},  // 15: class 1
};
// clang-format on

// Sub-code given by the secondary format nibble when the format left it 0.
constexpr uint8_t kSubCodeOfSecondary[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0};

AttributePair decodeByteForm(uint8_t formatByte) {
  const int index = ((formatByte >> 5) & 1) << 3 | (formatByte & 0x07);
  const KindAndDecimals entry = kByteFormKinds[index];
  const auto numberAlign = static_cast<uint8_t>(formatByte & 0xC0);
  const auto textAlign = static_cast<uint8_t>((formatByte & 0x18) << 1);
  return {entry.kind, static_cast<uint8_t>(numberAlign | textAlign | entry.decimals)};
}

AttributePair decodeCodeForm(uint8_t formatByte) {
  const int group = (formatByte >> 4) & 0x07;
  const CodeFormEntry entry =
      group == 7 ? kCodeFormGroup7[formatByte & 0x0F] : kCodeFormGroups[group];
  const auto count = static_cast<uint8_t>(entry.countFromByte ? formatByte & 0x0F : 0);
  return {entry.kind, static_cast<uint8_t>(entry.detail | count)};
}

}  // namespace

AttributePair decodePair(bool codeForm, uint8_t formatByte, uint8_t secondaryByte) {
  AttributePair pair = codeForm ? decodeCodeForm(formatByte) : decodeByteForm(formatByte);
  // The secondary nibble gives the sub-code only where the format left it 0.
  if ((pair.kind & kSubCodeMask) == 0)
    pair.kind = static_cast<uint8_t>(pair.kind | kSubCodeOfSecondary[secondaryByte & 0x0F] << 4);
  return pair;
}

namespace {

// The field `mask` of the first of the three holders that has it set, or 0.
inline uint8_t firstSet(uint8_t row, uint8_t column, uint8_t sheet, uint8_t mask) {
  if ((row & mask) != 0) return row & mask;
  if ((column & mask) != 0) return column & mask;
  return sheet & mask;
}

inline bool countsDecimals(uint8_t kind, uint8_t detail) {
  return (kind & kDecimalsPresent) != 0 && (detail & kDecimalCountMask) != 0;
}

}  // namespace

void inheritAttributes(FilterState& state) {
  // Row first, then the column being delivered, then the sheet.  Past the
  // tables there is no column holder: one with nothing set takes its place.
  const uint8_t rowKind = state.rowKind;
  const uint8_t rowDetail = state.rowDetail;
  const bool inTables = state.gridColumn < kColumnTableSize;
  const uint8_t columnKind = inTables ? state.columnKinds[state.gridColumn] : uint8_t{0};
  const uint8_t columnDetail = inTables ? state.columnDetails[state.gridColumn] : uint8_t{0};
  const uint8_t sheetKind = state.sheetKind;
  const uint8_t sheetDetail = state.sheetDetail;

  uint8_t kind = state.cellKind;
  uint8_t detail = state.cellDetail;
  if ((kind & kFormatClassMask) == 0) {
    const uint8_t formatClass = firstSet(rowKind, columnKind, sheetKind, kFormatClassMask);
    kind = static_cast<uint8_t>(kind | (formatClass != 0 ? formatClass : 1));
  }
  if ((kind & kSubCodeMask) == 0)
    kind = static_cast<uint8_t>(kind | firstSet(rowKind, columnKind, sheetKind, kSubCodeMask));
  // An unset count and an explicit 0 decimals are both filled, by the first
  // holder that has the decimals-present bit and a nonzero count.
  if (!countsDecimals(kind, detail)) {
    uint8_t count = 0;
    if (countsDecimals(rowKind, rowDetail))
      count = rowDetail & kDecimalCountMask;
    else if (countsDecimals(columnKind, columnDetail))
      count = columnDetail & kDecimalCountMask;
    else if (countsDecimals(sheetKind, sheetDetail))
      count = sheetDetail & kDecimalCountMask;
    if (count != 0) {
      detail = static_cast<uint8_t>((detail & ~kDecimalCountMask) | count);
      kind = static_cast<uint8_t>(kind | kDecimalsPresent);
    }
  }
  if ((detail & kTextAlignMask) == 0) {
    const uint8_t code = firstSet(rowDetail, columnDetail, sheetDetail, kTextAlignMask);
    detail = static_cast<uint8_t>(detail | (code != 0 ? code : 0x10));
  }
  if ((detail & kNumberAlignMask) == 0) {
    const uint8_t code = firstSet(rowDetail, columnDetail, sheetDetail, kNumberAlignMask);
    detail = static_cast<uint8_t>(detail | (code != 0 ? code : 0x40));
  }
  state.cellKind = kind;
  state.cellDetail = detail;
}

const ResolvedPair& resolveAndRemember(FilterState& state, bool codeForm, uint8_t formatByte,
                                       uint8_t secondaryByte, AttributeMemo& memo, uint64_t key,
                                       int slot) {
  const AttributePair own = decodePair(codeForm, formatByte, secondaryByte);
  state.cellKind = own.kind;
  state.cellDetail = own.detail;
  inheritAttributes(state);
  memo.keys[slot] = key;
  memo.entries[slot] = {{state.cellKind, state.cellDetail}, numberDisplay(state)};
  memo.filled |= uint64_t{1} << slot;
  return memo.entries[slot];
}

namespace {

enum class Param : uint8_t { Zero, Decimals, BySubCode };

struct Display {
  uint32_t flags;
  uint32_t param;
};

struct ClassDisplay {
  uint8_t displayKind;
  uint32_t flags;
  Param param;
  const Display* bySubCode;  // classes 11 and 12: flags and parameter by sub-code
  bool alignLeft;            // classes 5 and 6 are always left-aligned
};

// Class 11 (dates) by sub-code 0..7; sub-code 4 shares the display of 0.
// clang-format off
constexpr Display kDateDisplays[8] = {
    {FX_DATE_DAY_MONTH_YEAR_FLAGS,        FX_DATE_DAY_MONTH_YEAR_PARAM},         // 0
    {FX_DATE_MONTH_DAY_YEAR_FLAGS,        FX_DATE_MONTH_DAY_YEAR_PARAM},         // 1
    {FX_DATE_DAY_MONTH_YEAR_DOTTED_FLAGS, FX_DATE_DAY_MONTH_YEAR_DOTTED_PARAM},  // 2
    {FX_DATE_YEAR_MONTH_DAY_FLAGS,        FX_DATE_YEAR_MONTH_DAY_PARAM},         // 3
    {FX_DATE_DAY_MONTH_YEAR_FLAGS,        FX_DATE_DAY_MONTH_YEAR_PARAM},         // 4
    {FX_DATE_MONTH_YEAR_FLAGS,            FX_DATE_MONTH_YEAR_PARAM},             // 5
    {FX_DATE_DAY_MONTH_YEAR_FLAGS,        FX_DATE_DAY_MONTH_YEAR_PARAM},         // 6
    {FX_DATE_DAY_MONTH_YEAR_FLAGS,        FX_DATE_DAY_MONTH_YEAR_PARAM},         // 7
};
// clang-format on

// Class 12 (times of day) by sub-code 0..7.
constexpr Display kSeconds = {FX_TIME_HOURS_MINUTES_SECONDS_FLAGS, FX_TIME_PARAM};
constexpr Display kMinutes = {FX_TIME_HOURS_MINUTES_FLAGS, FX_TIME_PARAM};
constexpr Display kTimeDisplays[8] = {kSeconds, kSeconds, kSeconds, kSeconds,
                                      kSeconds, kSeconds, kSeconds, kMinutes};

constexpr uint32_t kSeparated = FX_FLAGS_SEPARATED;

// By format class 0..15.
// clang-format off
constexpr ClassDisplay kClassDisplays[16] = {
    {FxDisplayGeneral,    0,          Param::Zero,      nullptr,        false},  // 0
    {FxDisplayGeneral,    0,          Param::Zero,      nullptr,        false},  // 1
    {FxDisplayFixed,      0,          Param::Decimals,  nullptr,        false},  // 2
    {FxDisplayScientific, 0,          Param::Decimals,  nullptr,        false},  // 3
    {FxDisplayScientific, 0,          Param::Decimals,  nullptr,        false},  // 4
    {FxDisplayGeneral,    0,          Param::Zero,      nullptr,        true},   // 5
    {FxDisplayGeneral,    0,          Param::Zero,      nullptr,        true},   // 6
    {FxDisplayCurrency,   kSeparated, Param::Decimals,  nullptr,        false},  // 7
    {FxDisplayFixed,      kSeparated, Param::Decimals,  nullptr,        false},  // 8
    {FxDisplayPercent,    0,          Param::Decimals,  nullptr,        false},  // 9
    {FxDisplayGeneral,    0,          Param::Zero,      nullptr,        false},  // 10
    {FxDisplayDate,       0,          Param::BySubCode, kDateDisplays,  false},  // 11
    {FxDisplayTime,       0,          Param::BySubCode, kTimeDisplays,  false},  // 12
    {FxDisplayGeneral,    0,          Param::Zero,      nullptr,        false},  // 13
    {FxDisplayGeneral,    0,          Param::Zero,      nullptr,        false},  // 14
    {FxDisplayGeneral,    0,          Param::Zero,      nullptr,        false},  // 15
};
// clang-format on

}  // namespace

void mapDisplay(CellRecord& cell, const FilterState& state) {
  const ClassDisplay& entry = kClassDisplays[state.cellKind & kFormatClassMask];
  const uint32_t decimals =
      (state.cellKind & kDecimalsPresent) != 0 ? state.cellDetail & kDecimalCountMask : 0u;
  cell.displayKind = entry.displayKind;
  switch (entry.param) {
    case Param::Zero:
      cell.displayFlags = entry.flags;
      cell.displayParam = 0;
      break;
    case Param::Decimals:
      cell.displayFlags = entry.flags;
      cell.displayParam = decimals;
      break;
    case Param::BySubCode: {
      const Display& display = entry.bySubCode[(state.cellKind & kSubCodeMask) >> 4];
      cell.displayFlags = display.flags;
      cell.displayParam = display.param;
      break;
    }
  }
  if (entry.alignLeft) cell.alignment = FxAlignLeft;
}

NumberDisplay numberDisplay(const FilterState& state) {
  CellRecord cell{};
  cell.alignment = numberAlignment(state);
  const uint32_t alignment = cell.alignment;
  mapDisplay(cell, state);
  return {alignment, cell.displayKind, cell.displayFlags, cell.displayParam, cell.alignment};
}

}  // namespace sc5
