// The SuperCalc 5 file as the filter reads it: the signature, the record
// types by name, and the offsets and sizes of the fields it interprets.
// Every value is read through the block reader, field by field.
#pragma once

#include <cstdint>

namespace sc5 {

// Offset 0: twelve ASCII bytes, no terminator.  Records follow from offset 12.
inline constexpr char kSignature[] = "SuperCalc90b";
inline constexpr int kSignatureSize = 12;

// Record types.  Bodies are little-endian; only the two-byte form of the
// record length is big-endian.
enum RecordType : int16_t {
  DimensionsRecord = 2,       // row count, column count
  SheetOptionsRecord = 3,     // secondary format byte of the sheet defaults
  SheetDefaultsRecord = 4,    // default width and default format
  ColumnFormatRecord = 16,    // one column's width and format
  RowRecord = 17,             // starts a row of the cell stream
  SheetDirectoryRecord = 33,  // absolute offset of every sheet; ends the global part
  SheetEndRecord = 37,        // ends a sheet's cell stream
  CellAtColumnRecord = 48,    // a cell with its column byte
  NextCellRecord = 50,        // a cell in the column after the previous one
};

// DimensionsRecord: two u16 counts.
inline constexpr int16_t kDimensionsLength = 4;

// SheetOptionsRecord: 2 bytes, the secondary format byte, 3 bytes.
inline constexpr int16_t kSheetOptionsLength = 6;
inline constexpr int32_t kSheetOptionsSecondaryOffset = 2;
inline constexpr int32_t kSheetOptionsTail = 3;

// SheetDefaultsRecord: 36 bytes, width code, format form, format byte, 3 bytes.
inline constexpr int16_t kSheetDefaultsLength = 42;
inline constexpr int32_t kSheetDefaultsWidthOffset = 36;
inline constexpr int32_t kSheetDefaultsTail = 3;
inline constexpr uint8_t kDefaultsByteForm = 1;
inline constexpr uint8_t kDefaultsCodeForm = 0x80;

// ColumnFormatRecord: u16 column, width code, [format byte, [secondary byte]].
inline constexpr int16_t kColumnFormatShortest = 3;
inline constexpr int16_t kColumnFormatLongest = 5;
inline constexpr int16_t kColumnFormatWithSecondary = 5;
// Columns above this keep the defaults.
inline constexpr uint16_t kLastFormattableColumn = 254;

// RowRecord: u16 row (length >= 2), format byte (>= 3), secondary byte (>= 4).
inline constexpr int16_t kRowNumberEnd = 2;
inline constexpr int16_t kRowFormatEnd = 3;
inline constexpr int16_t kRowSecondaryEnd = 4;

// SheetDirectoryRecord: one u32 offset per sheet, 1 to 255 sheets.
inline constexpr int16_t kDirectoryEntrySize = 4;
inline constexpr int16_t kDirectoryLongest = 1020;

// Width codes of SheetDefaultsRecord and ColumnFormatRecord.
inline constexpr uint8_t kWidthCodeOne = 0xFF;   // width 1
inline constexpr uint8_t kWidthCodeDefault = 0;  // the default width
inline constexpr uint8_t kStandardWidth = 9;

// The format has 256 columns, A to IV: larger declared counts stop at IV.
inline constexpr uint16_t kLastColumnIndex = 255;

// Cell body: flags, format byte, format form, one unused byte, content.
inline constexpr int16_t kCellLeadingBytes = 4;
inline constexpr uint8_t kFlagsContentMask = 0xD0;  // 0: a label
inline constexpr uint8_t kFlagsSecondText = 0x10;   // else set: the second text form
inline constexpr uint8_t kCellCodeForm = 0x10;      // format form of the code form
inline constexpr int16_t kValueByteCount = 10;
inline constexpr int kValueTypeByte = 9;
// Text loops never read past this many body bytes.
inline constexpr int16_t kCellTextBodyLimit = 259;
// The second text form stores a period as a grave accent.
inline constexpr uint8_t kGraveAccent = 0x60;
inline constexpr uint8_t kPeriod = 0x2E;

// Value types, value byte 9.
enum ValueType : uint8_t {
  ValueNumber = 0,
  ValueShortText = 1,  // up to 8 characters in value bytes 1-8; long form when byte 0 is 1
  ValueDate = 2,
  ValueText = 4,  // up to 9 characters in value bytes 0-8
  ValueError = 8,
  ValueErrorAlt = 22,
};
inline constexpr uint8_t kLongTextMarker = 1;  // value byte 0 of the long form
inline constexpr int kLongTextCountByte = 7;   // count of characters after the value bytes
inline constexpr int kLongTextHeadSize = 5;    // value bytes 1-5 lead the text

}  // namespace sc5
