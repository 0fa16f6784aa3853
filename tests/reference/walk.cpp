// The reference grid walk: the range, the reload of a changed sheet, the
// grid positions of every row, the location of the next stored cell in the
// file and the end of a sheet.
#include "reference/state.h"

namespace sc5ref {

namespace {

void readRowRecord(State& s) {
  int16_t consumed = 0;
  if (s.recordLength >= 2) {
    s.recordRow = static_cast<int16_t>(readU16(s));
    consumed = 2;
  }
  s.recordColumn = 0;
  s.rowKind = 0;
  s.rowDetail = 0;
  if (s.recordLength >= 3) {
    const uint8_t format = readDataByte(s);
    consumed = 3;
    uint8_t secondary = 0;
    if (s.recordLength >= 4) {
      secondary = readDataByte(s);
      consumed = 4;
    }
    decodeAttributes(s, 2, format, secondary, 0);
  }
  if (s.recordLength - consumed > 0) reposition(s, s.recordLength - consumed, 1);
}

int16_t locateNextCell(State& s, uint16_t first, uint16_t last) {
  readRecordHeader(s);
  for (;;) {
    if (s.recordType == 48 || s.recordType == 50) {
      if (s.recordType == 48) {
        s.recordColumn = static_cast<uint16_t>(readByte(s));
        s.recordLength = static_cast<int16_t>(s.recordLength - 1);
        s.headerSize = static_cast<uint8_t>(s.headerSize + 1);
      }
      const uint16_t c = s.recordColumn;
      const bool located = c <= last && ((s.recordRow == s.gridRow && c >= s.gridColumn) ||
                                         (s.recordRow > s.gridRow && c >= first));
      if (located) {
        reposition(s, -static_cast<int32_t>(s.headerSize), 1);
        s.recordLength = 0;
        s.pendingRow = s.recordRow;
        s.pendingColumn = c;
        return 0;
      }
      reposition(s, s.recordLength, 1);
      s.recordColumn = static_cast<uint16_t>(s.recordColumn + 1);
    } else if (s.recordType == 17) {
      readRowRecord(s);
    } else if (s.recordType == 37) {
      reposition(s, s.recordLength, 1);
      s.recordRow = static_cast<int16_t>(s.lastRow + 1);
      return -1;
    } else if (s.recordType == -1) {
      return -1;
    } else if (s.recordLength > 0) {
      reposition(s, s.recordLength, 1);
    }
    readRecordHeader(s);
  }
}

// Where no grid position is left to locate a cell (a range that begins
// beyond the row's last position, or the end of row 32767, after which
// there is no row), the sheet's records are read on, uninterpreted, to its
// SheetEndRecord or the end of the file, so that the walk can end the sheet
// and the next one is reached as usual.
void readOnThroughSheet(State& s) {
  for (;;) {
    readRecordHeader(s);
    if (s.recordType == -1) return;
    if (s.recordType == 37) {
      reposition(s, s.recordLength, 1);
      s.recordRow = static_cast<int16_t>(s.lastRow + 1);
      return;
    }
    if (s.recordLength > 0) reposition(s, s.recordLength, 1);
  }
}

void endSheet(Proc& p, int32_t endKind) {
  State& s = p.state;
  if (endKind == 3) {
    s.sheetIndex = static_cast<int16_t>(s.sheetIndex + 1);
    s.gridRow = 0;
    s.gridColumn = 0;
    s.recordColumn = 0;
    // The next sheet's cells have no RowRecord read yet.
    s.recordRow = -1;
  }
  callBreak(p, endKind);
}

}  // namespace

void streamRead(Proc& p) {
  State& s = p.state;
  CellRecord empty{};
  empty.size = 40;
  empty.cellType = 9;

  // A host that does not answer the query gets every column.
  uint32_t range = 0xFFFF0000u;
  callQueryRange(p, &range);
  const auto first = static_cast<uint16_t>(range & 0xFFFF);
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
  if (first > s.lastColumn + 1) {
    readOnThroughSheet(s);
    endSheet(p, endKind);
    return;
  }

  for (;;) {
    bool delivered = false;
    if (first <= s.gridColumn && s.gridColumn <= last) {
      if (locateNextCell(s, first, last) == -1) break;
      if (s.gridRow < s.pendingRow || s.gridColumn < s.pendingColumn)
        callDataCell(p, &empty);
      else
        readCell(p);
      delivered = true;
    }
    if (s.gridColumn <= s.lastColumn) {
      s.gridColumn = static_cast<uint16_t>(s.gridColumn + 1);
      s.recordColumn = static_cast<uint16_t>(s.recordColumn + 1);
    } else if (s.gridRow == 32767) {
      // No row follows the last one (and no break follows its last position).
      readOnThroughSheet(s);
      break;
    } else {
      s.gridRow = static_cast<int16_t>(s.gridRow + 1);
      s.gridColumn = 0;
      s.recordColumn = 0;
    }
    if (delivered && callBreak(p, 4) == 1) return;
  }
  endSheet(p, endKind);
}

}  // namespace sc5ref
