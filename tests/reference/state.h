// The reference reader's blocks: the reading state with every field at its
// stated width, the output-routine registry and the local block.  Nothing
// here is shared with the module; the reference keeps its own copy of
// everything, plainly.
#pragma once

#include <cstdint>

#include "sc5filter.h"

namespace sc5ref {

inline constexpr int kWindowSize = 512;

struct Local {
  HostFile* hostFile;
};

struct State {
  // The position record, in its order.
  int32_t resumeOffset;
  int16_t sheetIndex;
  int16_t gridRow;
  uint16_t gridColumn;
  int16_t recordRow;
  int16_t pendingRow;
  uint16_t pendingColumn;
  uint16_t recordColumn;
  uint8_t unnamed[2];

  // The window.  `cursor` is an index into `window`.
  int16_t windowLeft;
  int16_t windowFill;
  int32_t windowOffset;
  uint8_t window[kWindowSize];
  int cursor;
  Local* stream;

  // The current record.
  int16_t recordType;
  int16_t recordLength;
  uint8_t headerSize;

  // The current cell.
  uint8_t cellKind;
  uint8_t cellDetail;
  uint8_t valueBytes[10];

  // The file.
  int16_t lastSheet;
  int16_t fileLastRow;
  uint16_t fileLastColumn;
  uint32_t sheetOffsets[256];

  // The loaded sheet.
  int16_t loadedSheet;
  int16_t lastRow;
  uint16_t lastColumn;
  uint8_t defaultWidth;
  uint8_t columnWidths[256];
  uint8_t sheetKind;
  uint8_t sheetDetail;
  uint8_t columnKinds[256];
  uint8_t columnDetails[256];
  uint8_t rowKind;
  uint8_t rowDetail;
  char cellText[257];
};

struct Proc {
  State state;
  FxRoutine routines[114];
  uint32_t userValue1;
  uint32_t userValue2;
};

// 32-bit arithmetic on file offsets, wrapping as 32-bit registers do.
inline int32_t add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// ---- block reader (input.cpp) ----
int16_t refill(State& s);
int16_t readByte(State& s);      // type form: 0..255 or -1
uint8_t readDataByte(State& s);  // data form: the low 8 bits
uint16_t readU16(State& s);
uint32_t readU32(State& s);
int16_t readRecordLength(State& s);
void readRecordHeader(State& s);
int16_t reposition(State& s, int32_t target, int16_t mode);  // mode 1: relative
int32_t currentPosition(const State& s);
void unreadByte(State& s);

// ---- display attributes (attributes.cpp) ----
void decodeAttributes(State& s, uint8_t mode, uint8_t formatByte, uint8_t secondaryByte,
                      uint16_t column);
void inheritAttributes(State& s);
int16_t textAlignment(const State& s, uint8_t prefix);
int16_t numberAlignment(const State& s);
void mapDisplay(const State& s, CellRecord& cell);

// ---- the registry (blocks.cpp): ids 1..114 to slots; -1 for any other id ----
int slotForId(int id);
FxRoutine noOpRoutine();
// The output routines, by id, with the user values last.
int16_t callBreak(Proc& p, int32_t kind);
void callTextCell(Proc& p, const TextCellHeader* header, int32_t length, const char* piece,
                  int32_t more);
void callTextMore(Proc& p, int32_t length, const char* piece, int32_t more);
void callDataCell(Proc& p, const CellRecord* cell);
void callColumnsBegin(Proc& p);
void callColumnInfo(Proc& p, const ColumnInfoRecord* column);
void callColumnsEnd(Proc& p);
void callSectionStart(Proc& p);
void callQueryRange(Proc& p, uint32_t* range);
void callSectionSetting(Proc& p);

// ---- the reading (open.cpp, section.cpp, walk.cpp, cell.cpp) ----
int16_t streamOpen(State& s, OpenInfoRecord* info);
int16_t loadSheetLayout(State& s, int16_t sheet);
void streamSection(Proc& p);
void streamRead(Proc& p);
int16_t readCell(Proc& p);

}  // namespace sc5ref
