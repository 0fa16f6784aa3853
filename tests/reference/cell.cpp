// readCell, read as the cell format describes it, in its order: the two
// records made ready, the record header at the type byte, the flags,
// format and form bytes and the one unused byte, the cell's attribute pair,
// the content by the flags, the rest of the body passed over, and last the
// delivery.  A cell ends as exactly one SoDataCell call, or as SoTextCell
// followed by its SoTextMore pieces.
#include <cstring>

#include "reference/state.h"

namespace sc5ref {

int16_t readCell(Proc& p) {
  State& s = p.state;

  // Both records zero but for their sizes; the text is empty.  Two marks
  // say how the cell is to end: sent already (a special or error value),
  // or a number still to be sent once its display is mapped.  With
  // neither, it ends as a text.
  CellRecord cell{};
  cell.size = 40;
  TextCellHeader header{};
  header.size = 12;
  s.cellText[0] = 0;
  bool sent = false;
  bool numberToSend = false;

  // The header.  A CellAtColumnRecord's column byte belongs to the header
  // from here on: the length loses it and headerSize counts it.  What is
  // not a cell at all, the end of the file included, goes back to its type
  // byte for the next reader and stands for an empty position.
  readRecordHeader(s);
  if (s.recordType == 48) {
    s.recordColumn = static_cast<uint16_t>(readByte(s));
    s.recordLength = static_cast<int16_t>(s.recordLength - 1);
    s.headerSize = static_cast<uint8_t>(s.headerSize + 1);
  } else if (s.recordType != 50) {
    reposition(s, -static_cast<int32_t>(s.headerSize), 1);
    cell.cellType = 9;
    callDataCell(p, &cell);
    return 0;
  }

  const uint8_t flags = readDataByte(s);
  const uint8_t formatByte = readDataByte(s);
  const uint8_t formByte = readDataByte(s);
  (void)readDataByte(s);

  s.cellKind = 0;
  s.cellDetail = 0;
  decodeAttributes(s, formByte == 0x10 ? uint8_t{0x13} : uint8_t{0x03}, formatByte, flags, 0);
  inheritAttributes(s);

  // Body bytes read so far, the column byte not among them; no text loop
  // reads at or past `limit`.
  int16_t consumed = 4;
  const int16_t limit = s.recordLength < 259 ? s.recordLength : int16_t{259};

  if ((flags & 0xD0) == 0) {
    // A label.  Its prefix character picks the alignment and is never
    // shown; a prefix of 0 leaves the label empty.
    const uint8_t prefix = readDataByte(s);
    consumed = 5;
    header.alignment = static_cast<uint32_t>(textAlignment(s, prefix));
    if (prefix != 0) {
      bool zeroStored = false;
      while (consumed < limit) {
        const uint8_t c = readDataByte(s);
        s.cellText[consumed - 5] = static_cast<char>(c);
        consumed = static_cast<int16_t>(consumed + 1);
        if (c == 0) {
          zeroStored = true;
          break;
        }
      }
      if (!zeroStored) s.cellText[consumed - 5] = 0;
    }
  } else if ((flags & 0x10) != 0) {
    // The second text form: from body byte 4, each grave accent a period.
    header.alignment = static_cast<uint32_t>(numberAlignment(s));
    bool zeroRead = false;
    while (consumed < limit) {
      uint8_t c = readDataByte(s);
      zeroRead = c == 0;
      if (c == 0x60) c = 0x2E;
      s.cellText[consumed - 4] = static_cast<char>(c);
      consumed = static_cast<int16_t>(consumed + 1);
      if (zeroRead) break;
    }
    if (!zeroRead) s.cellText[consumed - 4] = 0;
  } else {
    // A value: ten bytes, the last of them its type.
    for (uint8_t& b : s.valueBytes) b = readDataByte(s);
    consumed = 14;
    const uint8_t valueType = s.valueBytes[9];
    if (valueType == 2) {
      // A date is a number shown in the date class (11): bits 0, 1 and 3
      // of the format class set, bit 2 clear, the upper half kept.
      s.cellKind = static_cast<uint8_t>((s.cellKind | 0x0B) & ~0x04);
    }
    if (valueType == 0 || valueType == 2) {
      cell.alignment = static_cast<uint32_t>(numberAlignment(s));
      std::memcpy(cell.value, s.valueBytes, 8);
      // Exponent all ones: an infinity or not-a-number, sent as it is,
      // with no display.
      const unsigned exponent = (s.valueBytes[6] >> 4) | ((s.valueBytes[7] & 0x7Fu) << 4);
      if (exponent == 0x7FF) {
        cell.cellType = 10;
        callDataCell(p, &cell);
        sent = true;
      } else {
        cell.cellType = 4;
        numberToSend = true;
      }
    } else if (valueType == 1) {
      // Up to eight characters from value byte 1.  The long form (value
      // byte 0 is 1) keeps the first five of them and takes up to value
      // byte 7 more from the body after the value bytes.
      header.alignment = static_cast<uint32_t>(textAlignment(s, '"'));
      int shortLength = 0;
      while (shortLength < 8 && s.valueBytes[1 + shortLength] != 0) {
        s.cellText[shortLength] = static_cast<char>(s.valueBytes[1 + shortLength]);
        ++shortLength;
      }
      if (s.valueBytes[0] != 1) {
        s.cellText[shortLength] = 0;
      } else {
        const int more = s.valueBytes[7];
        int at = 5;
        while (at < more + 5 && consumed < limit) {
          const uint8_t c = readDataByte(s);
          s.cellText[at++] = static_cast<char>(c);
          consumed = static_cast<int16_t>(consumed + 1);
          if (c == 0) break;
        }
        s.cellText[at] = 0;
        // The text ends at a 0 among those five leading characters (what
        // an earlier cell left in the text between it and index 5 must
        // not show).  (A choice of this reading, taken over from the
        // module.)
        if (shortLength < 5) s.cellText[shortLength] = 0;
      }
    } else if (valueType == 4) {
      // Up to nine characters from value byte 0.
      header.alignment = static_cast<uint32_t>(textAlignment(s, '"'));
      int length = 0;
      while (length < 9 && s.valueBytes[length] != 0) {
        s.cellText[length] = static_cast<char>(s.valueBytes[length]);
        ++length;
      }
      s.cellText[length] = 0;
    } else if (valueType == 8 || valueType == 22) {
      // An error: a special value whose double stays zero.
      cell.alignment = static_cast<uint32_t>(numberAlignment(s));
      cell.cellType = 10;
      callDataCell(p, &cell);
      sent = true;
    }
    // Any other value type: an empty text with alignment 0.
  }

  // What the body holds past the bytes read, so that the file stands at
  // the next record's type byte.
  const int32_t rest = s.recordLength - consumed;
  if (rest > 0) reposition(s, rest, 1);

  if (sent) return 0;
  if (numberToSend) {
    mapDisplay(s, cell);
    callDataCell(p, &cell);
    return 0;
  }
  // The text in pieces of at most 128 characters; `more` tells whether
  // another piece follows.
  const char* text = s.cellText;
  const auto length = static_cast<int32_t>(strnlen(text, sizeof s.cellText));
  callTextCell(p, &header, length < 128 ? length : 128, text, length > 128 ? 1 : 0);
  for (int32_t k = 128; k < length; k += 128) {
    const bool last = length - k <= 128;
    callTextMore(p, last ? length - k : 128, text + k, last ? 0 : 1);
  }
  return 0;
}

}  // namespace sc5ref
