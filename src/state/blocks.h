// The two blocks that hold everything of one open file: the proc block, with
// the reading state and the host's output routines, and the local block,
// which carries the host's file object into the stream routines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sc5filter.h"

inline constexpr int kSoRoutineSlots = 114;
inline constexpr int kWindowSize = 512;
inline constexpr int kColumnTableSize = 256;
inline constexpr int kCellTextSize = 257;

// The private reading state at the head of the proc block.  Its first twenty
// bytes are the position record the host saves and restores.
struct FilterState {
  // ---- position record (20 bytes) ----
  int32_t resumeOffset;  // file offset at which reading resumes
  int16_t sheetIndex;    // sheet being delivered, 0 = first
  int16_t gridRow;       // grid position being delivered
  uint16_t gridColumn;   // (also the column a cell inherits attributes from)
  int16_t recordRow;     // row of the last RowRecord; -1 before the first
  int16_t pendingRow;    // stored cell the grid walk located last
  uint16_t pendingColumn;
  uint16_t recordColumn;  // column of the current cell record, explicit or implied
  uint8_t positionPadding[2];

  // ---- input window ----
  // The current position is windowOffset + windowFill - windowLeft (32-bit,
  // both counts sign-extended).  While windowLeft > 0, cursor is
  // window + windowFill - windowLeft.  windowLeft <= 0 means the window is
  // used up and the next read refills it; below zero it counts the reads
  // made past the end of the file.
  int16_t windowLeft;
  int16_t windowFill;    // valid bytes in window, 0..512
  int32_t windowOffset;  // file offset of window[0]
  uint8_t window[kWindowSize];
  const uint8_t* cursor;
  LocalBlock* stream;  // the local block of the current stream call

  // ---- current record ----
  int16_t recordType;    // 0..255, or -1 at the end of the file
  int16_t recordLength;  // body bytes still to be accounted for
  uint8_t headerSize;    // header bytes, column byte included once read

  // ---- current cell ----
  uint8_t cellKind;
  uint8_t cellDetail;
  uint8_t valueBytes[10];

  // ---- file ----
  int16_t lastSheet;  // sheets - 1
  int16_t fileLastRow;
  uint16_t fileLastColumn;
  uint32_t sheetOffsets[256];

  // ---- loaded sheet layout ----
  int16_t loadedSheet;
  int16_t lastRow;
  uint16_t lastColumn;
  uint8_t defaultWidth;
  uint8_t columnWidths[kColumnTableSize];
  uint8_t sheetKind;
  uint8_t sheetDetail;
  uint8_t columnKinds[kColumnTableSize];
  uint8_t columnDetails[kColumnTableSize];
  uint8_t rowKind;
  uint8_t rowDetail;
  char cellText[kCellTextSize];
};

struct ProcBlock {
  FilterState state;
  FxRoutine soRoutines[kSoRoutineSlots];
  uint32_t userValue1;
  uint32_t userValue2;
  uint32_t reserved;
  void* blockHandle;
};

struct LocalBlock {
  uint8_t leadingArea[2064];
  HostFile* hostFile;
  void* blockHandle;
};

inline constexpr std::size_t kPositionRecordSize = 20;

static_assert(offsetof(FilterState, resumeOffset) == 0);
static_assert(offsetof(FilterState, sheetIndex) == 4);
static_assert(offsetof(FilterState, gridRow) == 6);
static_assert(offsetof(FilterState, gridColumn) == 8);
static_assert(offsetof(FilterState, recordRow) == 10);
static_assert(offsetof(FilterState, pendingRow) == 12);
static_assert(offsetof(FilterState, pendingColumn) == 14);
static_assert(offsetof(FilterState, recordColumn) == 16);
static_assert(offsetof(FilterState, windowLeft) == kPositionRecordSize);
static_assert(kPositionRecordSize == SC5_POSITION_SIZE);

// On the 32-bit layout the blocks have their historical sizes exactly.
static_assert(sizeof(void*) != 4 || sizeof(FilterState) == 2632);
static_assert(sizeof(void*) != 4 || sizeof(ProcBlock) == 3104);
static_assert(sizeof(void*) != 4 || sizeof(LocalBlock) == 2072);
