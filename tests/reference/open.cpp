// The reference open: format name, reset, signature, dimensions, the scan
// for the sheet directory, and the loading of a sheet's layout part.
#include <cstring>

#include "reference/state.h"

namespace sc5ref {

namespace {

const char kSignature[12] = {'S', 'u', 'p', 'e', 'r', 'C', 'a', 'l', 'c', '9', '0', 'b'};

int16_t lastRowOf(uint16_t count) {
  const auto asSigned = static_cast<int16_t>(count);
  return asSigned > 0 ? static_cast<int16_t>(asSigned - 1) : asSigned;
}

// The column tables end at 255 (IV): a count that declares more columns,
// or reads as negative, gives the last column of the tables.  (A choice of
// this reading, taken over from the module.)
uint16_t lastColumnOf(uint16_t count) {
  const auto index = static_cast<uint16_t>(lastRowOf(count));
  return index > 255 ? uint16_t{255} : index;
}

void passOver(State& s, int32_t length) {
  if (length > 0) reposition(s, length, 1);
}

uint8_t widthOf(uint8_t code, uint8_t zeroMeans) {
  if (code == 0xFF) return 1;
  if (code == 0) return zeroMeans;
  return code;
}

}  // namespace

int16_t streamOpen(State& s, OpenInfoRecord* info) {
  if (info != nullptr) {
    auto* bytes = reinterpret_cast<uint8_t*>(info);
    bytes[4] = 0x00;
    bytes[5] = 0x01;
    bytes[6] = 0x01;
    bytes[7] = 0x00;
    std::memcpy(bytes + 8, "SuperCalc 5", 12);
  }
  s.windowLeft = 0;
  s.windowFill = 0;
  s.windowOffset = 0;
  s.lastSheet = 0;
  s.fileLastRow = 0;
  s.fileLastColumn = 0;
  s.sheetIndex = 0;
  s.gridRow = 0;
  s.gridColumn = 0;
  s.recordRow = -1;
  s.recordColumn = 0;
  s.loadedSheet = 0;

  bool same = true;
  for (char expected : kSignature)
    if (readDataByte(s) != static_cast<uint8_t>(expected)) same = false;
  if (!same) return -2;

  readRecordHeader(s);
  if (s.recordType != 2 || s.recordLength != 4) return -2;
  s.fileLastRow = lastRowOf(readU16(s));
  s.fileLastColumn = lastColumnOf(readU16(s));

  readRecordHeader(s);
  while (s.recordType != 33 && s.recordType != -1) {
    passOver(s, s.recordLength);
    readRecordHeader(s);
  }
  if (s.recordType == -1) return -2;

  const int16_t length = s.recordLength;
  if (length == 0 || length % 4 != 0 || length > 1020) return -2;
  s.lastSheet = static_cast<int16_t>(length / 4 - 1);
  for (int i = 0; i < length / 4; ++i) s.sheetOffsets[i] = readU32(s);

  loadSheetLayout(s, s.sheetIndex);
  s.resumeOffset = currentPosition(s);
  return 0;
}

int16_t loadSheetLayout(State& s, int16_t sheet) {
  // Reset first, all but recordRow: it is the walk's own count and stays,
  // so that a position restored into a block with another sheet loaded
  // keeps the row it was taken in; the walk sets -1 itself when it moves
  // on to a new sheet.  (A choice of this reading, taken over from the
  // module.)
  s.lastRow = s.fileLastRow;
  s.lastColumn = s.fileLastColumn;
  s.sheetKind = 0;
  s.sheetDetail = 0;
  s.defaultWidth = 9;
  for (int c = 0; c < 256; ++c) {
    s.columnKinds[c] = 0;
    s.columnDetails[c] = 0;
    s.columnWidths[c] = 9;
  }
  uint8_t secondary = 0;
  // A sheet index outside the directory, which only a restored position
  // record brings, has no layout to read: the defaults stay.  (A choice of
  // this reading, taken over from the module.)
  if (sheet < 0 || sheet > s.lastSheet) return 0;
  reposition(s, static_cast<int32_t>(s.sheetOffsets[sheet]), 0);

  for (;;) {
    s.recordType = readByte(s);
    if (s.recordType == 17 || s.recordType == 37 || s.recordType == -1) break;
    s.recordLength = readRecordLength(s);
    const int16_t length = s.recordLength;
    if (s.recordType == 2 && length == 4) {
      s.lastRow = lastRowOf(readU16(s));
      s.lastColumn = lastColumnOf(readU16(s));
    } else if (s.recordType == 3 && length == 6) {
      passOver(s, 2);
      secondary = readDataByte(s);
      passOver(s, 3);
    } else if (s.recordType == 4 && length == 42) {
      passOver(s, 36);
      const uint8_t widthCode = readDataByte(s);
      const uint8_t form = readDataByte(s);
      const uint8_t format = readDataByte(s);
      s.defaultWidth = widthOf(widthCode, 9);
      if (form == 1) decodeAttributes(s, 0, format, secondary, 0);
      if (form == 0x80) decodeAttributes(s, 0x10, format, secondary, 0);
      for (int c = 0; c < 256; ++c) s.columnWidths[c] = s.defaultWidth;
      passOver(s, 3);
    } else if (s.recordType == 16 && length >= 3 && length <= 5) {
      const uint16_t c = readU16(s);
      const uint8_t widthCode = readDataByte(s);
      if (c <= 254) s.columnWidths[c] = widthOf(widthCode, s.defaultWidth);
      if (length >= 4) {
        const uint8_t format = readDataByte(s);
        secondary = length == 5 ? readDataByte(s) : uint8_t{0};
        if (c <= 254) decodeAttributes(s, 1, format, secondary, c);
      }
    } else {
      passOver(s, length);
    }
  }
  if (s.recordType != -1) unreadByte(s);
  return 0;
}

}  // namespace sc5ref
