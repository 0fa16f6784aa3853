// FxStreamRead's walk over the grid, read in the order the walk is
// described: the empty cell, the range the host asks for, the reload of a
// sheet other than the loaded one, the end kind, an empty range, the
// passes over the grid positions, and the end of the sheet.
// locateNextCell follows, as described: a record header, then by its type,
// then the test of a cell record against the walk's position.
#include "reference/state.h"

namespace sc5ref {

namespace {

constexpr int16_t kNoMoreCells = -1;

int16_t locateNextCell(State& s, uint16_t first, uint16_t last) {
  readRecordHeader(s);
  for (;;) {
    const int16_t type = s.recordType;
    if (type == -1) return kNoMoreCells;
    if (type == 37) {
      // The sheet's end: the file after it, whatever its length.
      reposition(s, s.recordLength, 1);
      s.recordRow = static_cast<int16_t>(s.lastRow + 1);
      return kNoMoreCells;
    }
    if (type == 17) {
      // A RowRecord: its number when the length holds one, then the row's
      // column count and attributes start again, from its format bytes
      // where the length holds them.
      int16_t read = 0;
      if (s.recordLength >= 2) {
        s.recordRow = static_cast<int16_t>(readU16(s));
        read = 2;
      }
      s.recordColumn = 0;
      s.rowKind = 0;
      s.rowDetail = 0;
      if (s.recordLength >= 3) {
        const uint8_t rowFormat = readDataByte(s);
        read = 3;
        const uint8_t rowSecondary = s.recordLength >= 4 ? readDataByte(s) : uint8_t{0};
        if (s.recordLength >= 4) read = 4;
        decodeAttributes(s, 2, rowFormat, rowSecondary, 0);
      }
      if (s.recordLength - read > 0) reposition(s, s.recordLength - read, 1);
    } else if (type == 48 || type == 50) {
      if (type == 48) {
        s.recordColumn = static_cast<uint16_t>(readByte(s));  // 0..255, or 0xFFFF at the end
        s.recordLength = static_cast<int16_t>(s.recordLength - 1);
        s.headerSize = static_cast<uint8_t>(s.headerSize + 1);
      }
      const uint16_t c = s.recordColumn;
      const bool inRange = c <= last;
      const bool thisRow = s.recordRow == s.gridRow && c >= s.gridColumn;
      const bool laterRow = s.recordRow > s.gridRow && c >= first;
      if (inRange && (thisRow || laterRow)) {
        // Back to the type byte, where the cell is read (or located again).
        reposition(s, -static_cast<int32_t>(s.headerSize), 1);
        s.recordLength = 0;
        s.pendingRow = s.recordRow;
        s.pendingColumn = c;
        return 0;
      }
      // Behind the walk or outside the range: over its body (whatever the
      // sign of what is left of it), and the implied column moves on.
      reposition(s, s.recordLength, 1);
      s.recordColumn = static_cast<uint16_t>(s.recordColumn + 1);
    } else if (s.recordLength > 0) {
      reposition(s, s.recordLength, 1);
    }
    readRecordHeader(s);
  }
}

// Where the walk has no grid position left that could locate a cell (a
// range beginning past the row's last position; the end of row 32767, the
// last row a 16-bit signed row number reaches), the sheet would never
// end.  Its records are then read on, none interpreted, until its
// SheetEndRecord, which ends the sheet as locateNextCell would, or the end
// of the file.  (A choice of this reading, taken over from the module.)
void readRestOfSheet(State& s) {
  for (;;) {
    readRecordHeader(s);
    switch (s.recordType) {
      case -1: return;
      case 37:
        reposition(s, s.recordLength, 1);
        s.recordRow = static_cast<int16_t>(s.lastRow + 1);
        return;
      default:
        if (s.recordLength > 0) reposition(s, s.recordLength, 1);
    }
  }
}

}  // namespace

void streamRead(Proc& p) {
  State& s = p.state;
  CellRecord emptyCell{};
  emptyCell.size = 40;
  emptyCell.cellType = 9;

  // The range value is preset to every column (0 to 0xFFFF), so that a
  // host whose SoQueryRange writes nothing gets them all.  (A choice of
  // this reading, taken over from the module.)
  uint32_t range = 0xFFFF0000u;
  callQueryRange(p, &range);
  const auto first = static_cast<uint16_t>(range & 0xFFFFu);
  const auto last = static_cast<uint16_t>(range >> 16);

  if (s.sheetIndex != s.loadedSheet) {
    s.loadedSheet = s.sheetIndex;
    loadSheetLayout(s, s.sheetIndex);
    reposition(s, s.resumeOffset, 0);
  }
  const int32_t endKind = s.sheetIndex < s.lastSheet ? 3 : 2;

  if (last < first) {
    callBreak(p, endKind);
    return;
  }

  bool sheetEnds = true;
  if (first > s.lastColumn + 1) {
    readRestOfSheet(s);
  } else {
    for (;;) {
      bool cellDelivered = false;
      if (s.gridColumn >= first && s.gridColumn <= last) {
        if (locateNextCell(s, first, last) == kNoMoreCells) break;
        const bool cellFurtherOn = s.gridRow < s.pendingRow || s.gridColumn < s.pendingColumn;
        if (cellFurtherOn)
          callDataCell(p, &emptyCell);
        else
          readCell(p);
        cellDelivered = true;
      }
      // Every row has positions 0 to lastColumn + 1.
      if (s.gridColumn <= s.lastColumn) {
        s.gridColumn = static_cast<uint16_t>(s.gridColumn + 1);
        s.recordColumn = static_cast<uint16_t>(s.recordColumn + 1);
      } else if (s.gridRow == 32767) {
        // No break after the last position of row 32767: the sheet ends.
        readRestOfSheet(s);
        break;
      } else {
        s.gridRow = static_cast<int16_t>(s.gridRow + 1);
        s.gridColumn = 0;
        s.recordColumn = 0;
      }
      // Only the 16-bit answer 1 ends the call; 0x0101 or 0xFF01 read on.
      if (cellDelivered && callBreak(p, 4) == 1) {
        sheetEnds = false;
        break;
      }
    }
  }
  if (!sheetEnds) return;

  if (endKind == 3) {
    s.sheetIndex = static_cast<int16_t>(s.sheetIndex + 1);
    s.gridRow = 0;
    s.gridColumn = 0;
    s.recordColumn = 0;
    // No RowRecord of the next sheet has been read.  (A choice of this
    // reading, taken over from the module.)
    s.recordRow = -1;
  }
  callBreak(p, endKind);
}

}  // namespace sc5ref
