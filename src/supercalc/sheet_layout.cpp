// The layout part of a sheet: DimensionsRecord, SheetOptionsRecord,
// SheetDefaultsRecord and ColumnFormatRecord, up to the first RowRecord or
// SheetEndRecord.  Records of the wrong length are passed over whole.
#include "supercalc/sheet_layout.h"

#include <algorithm>
#include <iterator>

#include "input/block_reader.h"
#include "supercalc/attributes.h"
#include "supercalc/file_layout.h"

namespace sc5 {

uint16_t lastColumnIndex(uint16_t count) {
  const auto index = static_cast<uint16_t>(lastRowIndex(count));
  return std::min(index, kLastColumnIndex);
}

namespace {

uint8_t widthOfCode(uint8_t code, uint8_t defaultWidth) {
  if (code == kWidthCodeOne) return 1;
  if (code == kWidthCodeDefault) return defaultWidth;
  return code;
}

void resetSheet(FilterState& state) {
  state.lastRow = state.fileLastRow;
  state.lastColumn = state.fileLastColumn;
  state.sheetKind = 0;
  state.sheetDetail = 0;
  state.defaultWidth = kStandardWidth;
  std::fill(std::begin(state.columnKinds), std::end(state.columnKinds), uint8_t{0});
  std::fill(std::begin(state.columnDetails), std::end(state.columnDetails), uint8_t{0});
  std::fill(std::begin(state.columnWidths), std::end(state.columnWidths), kStandardWidth);
}

void readDimensions(FilterState& state) {
  state.lastRow = lastRowIndex(readU16(state));
  state.lastColumn = lastColumnIndex(readU16(state));
}

void readSheetDefaults(FilterState& state, uint8_t secondary) {
  passOver(state, kSheetDefaultsWidthOffset);
  const uint8_t widthCode = readDataByte(state);
  const uint8_t form = readDataByte(state);
  const uint8_t format = readDataByte(state);
  state.defaultWidth = widthOfCode(widthCode, kStandardWidth);
  if (form == kDefaultsByteForm || form == kDefaultsCodeForm) {
    const AttributePair sheet = decodePair(form == kDefaultsCodeForm, format, secondary);
    state.sheetKind = sheet.kind;
    state.sheetDetail = sheet.detail;
  }
  // The default width replaces every column width met so far; the columns'
  // display attributes stay.
  std::fill(std::begin(state.columnWidths), std::end(state.columnWidths), state.defaultWidth);
  passOver(state, kSheetDefaultsTail);
}

void readColumnFormat(FilterState& state, int16_t length, uint8_t& secondary) {
  const uint16_t column = readU16(state);
  const uint8_t widthCode = readDataByte(state);
  const bool stored = column <= kLastFormattableColumn;
  if (stored) state.columnWidths[column] = widthOfCode(widthCode, state.defaultWidth);
  if (length == kColumnFormatShortest) return;
  const uint8_t format = readDataByte(state);
  secondary = length == kColumnFormatWithSecondary ? readDataByte(state) : uint8_t{0};
  if (!stored) return;
  const AttributePair pair = decodePair(false, format, secondary);
  state.columnKinds[column] = pair.kind;
  state.columnDetails[column] = pair.detail;
}

}  // namespace

void loadSheetLayout(FilterState& state, int16_t sheet) {
  resetSheet(state);
  if (sheet < 0 || sheet > state.lastSheet) return;
  (void)repositionTo(state, static_cast<int32_t>(state.sheetOffsets[sheet]));

  // One secondary format byte for the whole run: set by SheetOptionsRecord
  // and by every ColumnFormatRecord with a format byte, used by
  // SheetDefaultsRecord as it stands when that record comes.
  uint8_t secondary = 0;
  for (;;) {
    state.recordType = readByte(state);
    if (state.recordType == RowRecord || state.recordType == SheetEndRecord ||
        state.recordType == kEndOfFile)
      break;
    state.recordLength = readRecordLength(state);
    const int16_t length = state.recordLength;
    switch (state.recordType) {
      case DimensionsRecord:
        if (length != kDimensionsLength) break;
        readDimensions(state);
        continue;
      case SheetOptionsRecord:
        if (length != kSheetOptionsLength) break;
        passOver(state, kSheetOptionsSecondaryOffset);
        secondary = readDataByte(state);
        passOver(state, kSheetOptionsTail);
        continue;
      case SheetDefaultsRecord:
        if (length != kSheetDefaultsLength) break;
        readSheetDefaults(state, secondary);
        continue;
      case ColumnFormatRecord:
        if (length < kColumnFormatShortest || length > kColumnFormatLongest) break;
        readColumnFormat(state, length, secondary);
        continue;
      default: break;
    }
    passOver(state, length);
  }
  // The cell stream is read from the first byte of the record that ended
  // the layout part.
  if (state.recordType != kEndOfFile) unreadByte(state);
}

void ensureLayoutLoaded(FilterState& state, int32_t returnTo) {
  if (state.sheetIndex == state.loadedSheet) return;
  state.loadedSheet = state.sheetIndex;
  loadSheetLayout(state, state.sheetIndex);
  (void)repositionTo(state, returnTo);
}

}  // namespace sc5
