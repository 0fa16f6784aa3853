// Opening a file: the format name for the host, the signature, the file's
// dimensions, the sheet directory, and sheet 0's layout.
#include "supercalc/open.h"

#include <cstring>

#include "input/block_reader.h"
#include "supercalc/file_layout.h"
#include "supercalc/sheet_layout.h"

namespace sc5 {

namespace {

// Opening is one forward pass of checks, and the first that fails ends it with FxNotSuperCalc5,
// leaving in the state what was stored up to then. The info record is filled before any check, so
// a refused file still has it. findDirectory stops at the directory's data with its size in
// recordLength, and openFile reads the entries from there before the layout load moves the file.
constexpr uint32_t kOpenValue = 0x00010100;

// The value is stored lowest byte first whatever the machine's byte order: 0x00010100 becomes 00
// 01 01 00.
void fillOpenInfo(OpenInfoRecord* info) {
  const uint8_t value[4] = {kOpenValue & 0xFF, (kOpenValue >> 8) & 0xFF, (kOpenValue >> 16) & 0xFF,
                            kOpenValue >> 24};
  auto* bytes = reinterpret_cast<uint8_t*>(info);
  std::memcpy(bytes + offsetof(OpenInfoRecord, openValue), value, sizeof value);
  std::memcpy(bytes + offsetof(OpenInfoRecord, formatName), SC5_FORMAT_NAME,
              sizeof SC5_FORMAT_NAME);
}

void resetReadingState(FilterState& state) {
  state.windowLeft = 0;
  state.windowFill = 0;
  state.windowOffset = 0;
  state.lastSheet = 0;
  state.fileLastRow = 0;
  state.fileLastColumn = 0;
  state.sheetIndex = 0;
  state.gridRow = 0;
  state.gridColumn = 0;
  // -1 lies before grid row 0, so the walk passes over a cell met before any row number.
  state.recordRow = -1;
  state.recordColumn = 0;
  state.loadedSheet = 0;
}

bool signatureMatches(FilterState& state) {
  bool matches = true;
  // The & does not cut the loop short: a mismatch still reads the whole signature.
  for (int i = 0; i < kSignatureSize; ++i)
    matches &= readDataByte(state) == static_cast<uint8_t>(kSignature[i]);
  return matches;
}

// Passes over every record up to the SheetDirectoryRecord, or the end of
// the file; true when the directory was found.
bool findDirectory(FilterState& state) {
  for (;;) {
    readRecordHeader(state);
    if (state.recordType == SheetDirectoryRecord) return true;
    if (state.recordType == kEndOfFile) return false;
    passOver(state, state.recordLength);
  }
}

}  // namespace

int16_t openFile(FilterState& state, OpenInfoRecord* info) {
  if (info != nullptr) fillOpenInfo(info);
  resetReadingState(state);

  if (!signatureMatches(state)) return FxNotSuperCalc5;
  readRecordHeader(state);
  if (state.recordType != DimensionsRecord || state.recordLength != kDimensionsLength)
    return FxNotSuperCalc5;
  state.fileLastRow = lastRowIndex(readU16(state));
  state.fileLastColumn = lastColumnIndex(readU16(state));

  if (!findDirectory(state)) return FxNotSuperCalc5;
  const int16_t length = state.recordLength;
  // A length of 0 would make lastSheet -1; the upper limit bounds the writes to sheetOffsets.
  if (length == 0 || length % kDirectoryEntrySize != 0 || length > kDirectoryLongest)
    return FxNotSuperCalc5;
  const int sheets = length / kDirectoryEntrySize;
  state.lastSheet = static_cast<int16_t>(sheets - 1);
  for (int sheet = 0; sheet < sheets; ++sheet) state.sheetOffsets[sheet] = readU32(state);

  // Called directly because ensureLayoutLoaded would do nothing while sheetIndex and loadedSheet
  // are both 0.
  loadSheetLayout(state, state.sheetIndex);
  state.resumeOffset = currentPosition(state);
  return FxOk;
}

}  // namespace sc5
