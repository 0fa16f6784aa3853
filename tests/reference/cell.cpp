// The reference cell reader: the record header read again at the cell's
// type byte, the four leading body bytes, the attributes, the content path
// by the flags byte, the skip of the rest of the body and the delivery.
#include <cstring>

#include "reference/state.h"

namespace sc5ref {

namespace {

// Delivered means the data cell call has already been made, so readCell must not send the cell
// again. The other two leave delivery until the body has been skipped.
enum class Outcome { Text, Number, Delivered };

// The cap bounds writes to cellText: with base 4, the last byte goes to index 254 and the added
// terminator to 255.
int16_t textLimit(const State& s) { return s.recordLength < 259 ? s.recordLength : int16_t{259}; }

// Body bytes into cellText at index consumed - base, while consumed <
// limit, up to and including a 0 byte; terminated when no 0 was stored.
void readText(State& s, int16_t& consumed, int base, bool graveIsPeriod) {
  const int16_t limit = textLimit(s);
  bool endedWithZero = false;
  while (consumed < limit) {
    uint8_t b = readDataByte(s);
    if (graveIsPeriod && b == 0x60) b = 0x2E;
    s.cellText[consumed - base] = static_cast<char>(b);
    consumed = static_cast<int16_t>(consumed + 1);
    if (b == 0) {
      endedWithZero = true;
      break;
    }
  }
  if (!endedWithZero) s.cellText[consumed - base] = 0;
}

// Returns true for an infinity or NaN, whose eleven exponent bits are all ones. The mask drops the
// sign: bytes 6 and 7 of 0xF0 and 0x7F give 0x0F | 0x7F0, which is 0x7FF.
bool storeValue(CellRecord& cell, const State& s) {
  std::memcpy(cell.value, s.valueBytes, 8);
  const int exponent = (s.valueBytes[6] >> 4) | ((s.valueBytes[7] & 0x7F) << 4);
  return exponent == 0x7FF;
}

Outcome number(Proc& p, CellRecord& cell) {
  State& s = p.state;
  cell.alignment = static_cast<uint32_t>(numberAlignment(s));
  // A value that is not finite goes out at once as type 10, without mapDisplay, so its display
  // fields keep the zeros readCell gave them.
  if (storeValue(cell, s)) {
    cell.cellType = 10;
    callDataCell(p, &cell);
    return Outcome::Delivered;
  }
  cell.cellType = 4;
  return Outcome::Number;
}

Outcome readValue(Proc& p, CellRecord& cell, TextCellHeader& header, int16_t& consumed) {
  State& s = p.state;
  // All ten bytes are read whatever the record length says; with the four leading bytes that makes
  // 14 consumed. The last of them selects how the other nine are understood.
  for (int i = 0; i < 10; ++i) s.valueBytes[i] = readDataByte(s);
  consumed = 14;
  switch (s.valueBytes[9]) {
    case 0: return number(p, cell);
    // This overrides the class after inheritance but keeps the sub code, which mapDisplay then
    // uses to choose among the class 11 formats.
    case 2: s.cellKind = static_cast<uint8_t>((s.cellKind & 0xF0) | 0x0B); return number(p, cell);
    case 1: {
      header.alignment = static_cast<uint32_t>(textAlignment(s, 0x22));
      int copied = 0;
      while (copied < 8 && s.valueBytes[1 + copied] != 0) {
        s.cellText[copied] = static_cast<char>(s.valueBytes[1 + copied]);
        ++copied;
      }
      if (s.valueBytes[0] != 1) {
        s.cellText[copied] = 0;
        return Outcome::Text;
      }
      // In the continued form only the first five characters come from the value bytes, and byte 7
      // counts those that follow in the body. A count of 10 fills indexes 5 to 14, overwriting
      // anything the first loop copied there, unless a 0 or the limit stops it sooner.
      const int n = s.valueBytes[7];
      const int16_t limit = textLimit(s);
      int i = 5;
      while (i < n + 5 && consumed < limit) {
        const uint8_t b = readDataByte(s);
        s.cellText[i] = static_cast<char>(b);
        ++i;
        consumed = static_cast<int16_t>(consumed + 1);
        if (b == 0) break;
      }
      s.cellText[i] = 0;
      // A 0 among the five leading characters ends the text there.
      if (copied < 5) s.cellText[copied] = 0;
      return Outcome::Text;
    }
    case 4: {
      header.alignment = static_cast<uint32_t>(textAlignment(s, 0x22));
      int copied = 0;
      while (copied < 9 && s.valueBytes[copied] != 0) {
        s.cellText[copied] = static_cast<char>(s.valueBytes[copied]);
        ++copied;
      }
      s.cellText[copied] = 0;
      return Outcome::Text;
    }
    case 8:
    case 22:
      cell.alignment = static_cast<uint32_t>(numberAlignment(s));
      cell.cellType = 10;
      callDataCell(p, &cell);
      return Outcome::Delivered;
    // cellText was emptied at the start of readCell, so an unlisted selector is delivered as an
    // empty text.
    default: return Outcome::Text;
  }
}

// A text of 300 characters goes out as 128, 128 and 44, with more set on all but the last. An
// empty text still makes one call, of length 0.
void deliverText(Proc& p, const TextCellHeader& header) {
  const char* text = p.state.cellText;
  const auto n = static_cast<int32_t>(strnlen(text, sizeof p.state.cellText));
  if (n <= 128) {
    callTextCell(p, &header, n, text, 0);
    return;
  }
  callTextCell(p, &header, 128, text, 1);
  for (int32_t k = 128; k < n; k += 128) {
    if (n - k > 128)
      callTextMore(p, 128, text + k, 1);
    else
      callTextMore(p, n - k, text + k, 0);
  }
}

}  // namespace

int16_t readCell(Proc& p) {
  State& s = p.state;
  CellRecord cell{};
  cell.size = 40;
  TextCellHeader header{};
  header.size = 12;
  s.cellText[0] = 0;

  readRecordHeader(s);
  if (s.recordType == 48) {
    // Type 48 carries a column byte ahead of the body. Moving it from the record length to the
    // header size keeps the later count of unread body bytes right.
    s.recordColumn = static_cast<uint16_t>(readByte(s));
    s.recordLength = static_cast<int16_t>(s.recordLength - 1);
    s.headerSize = static_cast<uint8_t>(s.headerSize + 1);
  } else if (s.recordType != 50) {
    // Any other type is not a cell: the position goes back over the header so that record can be
    // read again, and a type 9 cell is delivered in its place.
    reposition(s, -static_cast<int32_t>(s.headerSize), 1);
    cell.cellType = 9;
    callDataCell(p, &cell);
    return 0;
  }

  const uint8_t flags = readDataByte(s);
  const uint8_t format = readDataByte(s);
  const uint8_t form = readDataByte(s);
  readDataByte(s);
  s.cellKind = 0;
  s.cellDetail = 0;
  decodeAttributes(s, form == 0x10 ? 0x13 : 0x03, format, flags, 0);
  inheritAttributes(s);

  int16_t consumed = 4;
  Outcome outcome = Outcome::Text;
  // Bits 4, 6 and 7 choose the content. With all three clear it is prefixed text, bit 4 means
  // characters aligned as a number even if 6 or 7 is set, and otherwise a ten-byte value follows.
  if ((flags & 0xD0) == 0) {
    const uint8_t prefix = readDataByte(s);
    consumed = 5;
    header.alignment = static_cast<uint32_t>(textAlignment(s, prefix));
    if (prefix != 0) readText(s, consumed, 5, false);
  } else if ((flags & 0x10) != 0) {
    header.alignment = static_cast<uint32_t>(numberAlignment(s));
    readText(s, consumed, 4, true);
  } else {
    outcome = readValue(p, cell, header, consumed);
  }

  // A length of 30 with 14 consumed skips 16 bytes. When the value path has read past a short
  // record the difference is not positive, and the position is not moved back.
  if (s.recordLength - consumed > 0) reposition(s, s.recordLength - consumed, 1);

  if (outcome == Outcome::Number) {
    mapDisplay(s, cell);
    callDataCell(p, &cell);
  } else if (outcome == Outcome::Text) {
    deliverText(p, header);
  }
  return 0;
}

}  // namespace sc5ref
