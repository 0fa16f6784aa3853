// The reference display attributes: the decoding tables as written, the
// inheritance in five steps, the two alignments and the display mapping.
#include "reference/state.h"

namespace sc5ref {

namespace {

// Points into State itself, so a write through either pointer changes the stored pair at once.
struct Holder {
  uint8_t* kind;
  uint8_t* detail;
};

// Any target from 3 up means the cell. A column past 255 wraps: 300 gives the pair of column 44.
Holder holderOf(State& s, uint8_t target, uint16_t column) {
  switch (target) {
    case 0: return {&s.sheetKind, &s.sheetDetail};
    case 1: return {&s.columnKinds[column % 256], &s.columnDetails[column % 256]};
    case 2: return {&s.rowKind, &s.rowDetail};
    default: return {&s.cellKind, &s.cellDetail};
  }
}

// The byte form's table, indexed [bit 5][bits 0-2] of the format byte:
// the kind byte it gives, and the decimal count it adds to the detail.
struct ByteFormRow {
  uint8_t kind;
  uint8_t decimals;
};
// The kind bytes already hold the decimals flag, 0x80. Format byte 0x41 picks [0][1], giving kind
// 0x82 and detail 0x42: class 2, two decimals, number code 1, and text code 0, which is left to
// inheritance.
const ByteFormRow kByteForm[2][8] = {
    {{0x00, 0}, {0x82, 2}, {0x02, 0}, {0x03, 0}, {0x01, 0}, {0x05, 0}, {0x01, 0}, {0x01, 0}},
    {{0x87, 2}, {0x87, 2}, {0x87, 2}, {0x87, 2}, {0x87, 0}, {0x88, 0}, {0x88, 0}, {0x89, 2}},
};

// Code form, group 7, by bits 0-3: kind byte and detail byte.
struct CodeRow {
  uint8_t kind;
  uint8_t detail;
};
// Each detail byte here sets both alignment codes, so a cell decoded from this table inherits
// neither.
const CodeRow kGroupSeven[16] = {
    {0x06, 0x50}, {0x01, 0x50}, {0x1B, 0x50}, {0x2B, 0x50}, {0x3B, 0x50}, {0x01, 0x90},
    {0x01, 0x50}, {0x6C, 0x50}, {0x7C, 0x50}, {0x4B, 0x50}, {0x5B, 0x50}, {0x6C, 0x50},
    {0x7C, 0x50}, {0x01, 0x50}, {0x01, 0x50}, {0x01, 0x50},
};

// The kind byte holds the class in bits 0-3, the sub code in bits 4-6 and the decimals flag in bit
// 7. The detail byte holds the decimal count in bits 0-3, the text code in bits 4-5 and the number
// code in bits 6-7. A class or code of 0 means unset.
uint8_t formatClass(uint8_t kind) { return kind & 0x0F; }
uint8_t subCode(uint8_t kind) { return (kind >> 4) & 0x07; }
bool decimalsPresent(uint8_t kind) { return (kind & 0x80) != 0; }
uint8_t decimalCount(uint8_t detail) { return detail & 0x0F; }
uint8_t textCode(uint8_t detail) { return (detail >> 4) & 0x03; }
uint8_t numberCode(uint8_t detail) { return (detail >> 6) & 0x03; }

}  // namespace

// The low half of `mode` picks the holder and the upper half the form: 0 is the byte form,
// anything else the code form. Both bytes of the holder are replaced, so nothing of its earlier
// pair survives.
void decodeAttributes(State& s, uint8_t mode, uint8_t formatByte, uint8_t secondaryByte,
                      uint16_t column) {
  const Holder target = holderOf(s, mode & 0x0F, column);
  uint8_t kind = 0;
  uint8_t detail = 0;
  if ((mode >> 4) == 0) {
    const uint8_t numberBits = formatByte & 0xC0;
    const uint8_t textBits = static_cast<uint8_t>(((formatByte >> 3) & 0x03) << 4);
    const ByteFormRow row = kByteForm[(formatByte >> 5) & 1][formatByte & 0x07];
    kind = row.kind;
    detail = static_cast<uint8_t>(numberBits | textBits | row.decimals);
  } else {
    // Bit 7 is ignored: 0x92 is group 1 with count 2, giving kind 0x84 and detail 0x52.
    const int group = (formatByte >> 4) & 0x07;
    const uint8_t count = formatByte & 0x0F;
    switch (group) {
      case 0: kind = 0x82, detail = static_cast<uint8_t>(0x50 | count); break;
      case 1: kind = 0x84, detail = static_cast<uint8_t>(0x50 | count); break;
      case 2: kind = 0x87, detail = static_cast<uint8_t>(0x50 | count); break;
      case 3: kind = 0x89, detail = static_cast<uint8_t>(0x50 | count); break;
      case 4: kind = 0x88, detail = static_cast<uint8_t>(0x50 | count); break;
      case 5:
      case 6: kind = 0x01, detail = 0x50; break;
      default: kind = kGroupSeven[count].kind; detail = kGroupSeven[count].detail;
    }
  }
  // The secondary byte only fills a sub code the format left at 0, so OR is enough: with 9, kind
  // 0x82 becomes 0x92, while 0x2B stays as it is.
  if (subCode(kind) == 0) {
    switch (secondaryByte & 0x0F) {
      case 9: kind |= 0x10; break;
      case 10: kind |= 0x20; break;
      case 11: kind |= 0x30; break;
      case 12: kind |= 0x40; break;
      case 13: kind |= 0x50; break;
      default: break;
    }
  }
  *target.kind = kind;
  *target.detail = detail;
}

// Each field is settled on its own, so a cell can take its class from the row and its alignment
// from the sheet. The cell's pair must be decoded first, and only that pair is changed.
void inheritAttributes(State& s) {
  // The three holders asked in turn for each unset field: the row's pair,
  // the pair of the column at the walk's position, the sheet's.  Past
  // column 255 no column pair exists, so that holder has nothing set.  (A
  // choice of this reading, taken over from the module.)
  const bool inTables = s.gridColumn < 256;
  const uint8_t kinds[3] = {s.rowKind, inTables ? s.columnKinds[s.gridColumn] : uint8_t{0},
                            s.sheetKind};
  const uint8_t details[3] = {s.rowDetail, inTables ? s.columnDetails[s.gridColumn] : uint8_t{0},
                              s.sheetDetail};
  uint8_t kind = s.cellKind;
  uint8_t detail = s.cellDetail;

  if (formatClass(kind) == 0) {
    // Class 1 stands when no holder has one.
    uint8_t found = 1;
    for (int h = 0; h < 3; ++h)
      if (formatClass(kinds[h]) != 0) {
        found = formatClass(kinds[h]);
        break;
      }
    kind = static_cast<uint8_t>((kind & 0xF0) | found);
  }
  // There is no fallback here: a sub code nobody sets stays 0, and mapDisplay sends that to its
  // default choices.
  if (subCode(kind) == 0) {
    for (int h = 0; h < 3; ++h)
      if (subCode(kinds[h]) != 0) {
        kind = static_cast<uint8_t>((kind & 0x8F) | (subCode(kinds[h]) << 4));
        break;
      }
  }
  // Flag and count are one field, and a count of 0 is taken as unset even with the flag on: kind
  // 0x82 with detail 0x50 takes a row's count of 2 and becomes detail 0x52.
  if (!decimalsPresent(kind) || decimalCount(detail) == 0) {
    for (int h = 0; h < 3; ++h)
      if (decimalsPresent(kinds[h]) && decimalCount(details[h]) != 0) {
        detail = static_cast<uint8_t>((detail & 0xF0) | decimalCount(details[h]));
        kind = static_cast<uint8_t>(kind | 0x80);
        break;
      }
  }
  if (textCode(detail) == 0) {
    uint8_t found = 1;
    for (int h = 0; h < 3; ++h)
      if (textCode(details[h]) != 0) {
        found = textCode(details[h]);
        break;
      }
    detail = static_cast<uint8_t>((detail & 0xCF) | (found << 4));
  }
  if (numberCode(detail) == 0) {
    uint8_t found = 1;
    for (int h = 0; h < 3; ++h)
      if (numberCode(details[h]) != 0) {
        found = numberCode(details[h]);
        break;
      }
    detail = static_cast<uint8_t>((detail & 0x3F) | (found << 6));
  }
  s.cellKind = kind;
  s.cellDetail = detail;
}

// Expects the inherited pair, where the code is no longer 0. The prefix matters only for code 1:
// an apostrophe gives 11, any other character 1.
int16_t textAlignment(const State& s, uint8_t prefix) {
  const uint8_t code = textCode(s.cellDetail);
  if (code == 2) return 2;
  if (code == 3) return 3;
  return prefix == '\'' ? 11 : 1;
}

// The results do not follow the codes: code 1 gives 2 and code 2 gives 1.
int16_t numberAlignment(const State& s) {
  const uint8_t code = numberCode(s.cellDetail);
  if (code == 2) return 1;
  if (code == 3) return 3;
  return 2;
}

// Fills only the display fields, except that classes 5 and 6 also replace the alignment, so the
// caller must set its own alignment before this call.
void mapDisplay(const State& s, CellRecord& cell) {
  const uint8_t cls = formatClass(s.cellKind);
  const uint8_t sub = subCode(s.cellKind);
  // Without the flag the count is ignored.
  const uint32_t decimals = decimalsPresent(s.cellKind) ? decimalCount(s.cellDetail) : 0u;
  switch (cls) {
    case 2: cell.displayKind = 4, cell.displayFlags = 0, cell.displayParam = decimals; break;
    case 3:
    case 4: cell.displayKind = 3, cell.displayFlags = 0, cell.displayParam = decimals; break;
    case 5:
    case 6:
      cell.displayKind = 0, cell.displayFlags = 0, cell.displayParam = 0;
      cell.alignment = 1;
      break;
    case 7: cell.displayKind = 1, cell.displayFlags = 9, cell.displayParam = decimals; break;
    // Shares display kind 4 with class 2; only the flags tell them apart.
    case 8: cell.displayKind = 4, cell.displayFlags = 9, cell.displayParam = decimals; break;
    case 9: cell.displayKind = 2, cell.displayFlags = 0, cell.displayParam = decimals; break;
    // Also reached by date values, whose class readCell forces to 11 while keeping the sub code:
    // kind 0x97 becomes 0x9B and takes sub code 1. Decimals are not used.
    case 11:
      cell.displayKind = 6;
      switch (sub) {
        case 1: cell.displayFlags = 0x212200, cell.displayParam = 0x650; break;
        case 2: cell.displayFlags = 0x202200, cell.displayParam = 0x50; break;
        case 3: cell.displayFlags = 0x12200, cell.displayParam = 0x408; break;
        case 5: cell.displayFlags = 0x204100, cell.displayParam = 0x88; break;
        // Sub code 4 ends here together with 0, 6 and 7.
        default: cell.displayFlags = 0x214100, cell.displayParam = 0x688;
      }
      break;
    case 12:
      cell.displayKind = 7;
      cell.displayFlags = sub == 7 ? 0xA0000u : 0xC0000u;
      cell.displayParam = 0x1000;
      break;
    // Takes class 1, the inheritance fallback, and the classes without a case, such as 10.
    default: cell.displayKind = 0, cell.displayFlags = 0, cell.displayParam = 0;
  }
}

}  // namespace sc5ref
