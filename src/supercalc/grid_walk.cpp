// The grid walk: turns a sheet's sparse cell stream into a dense grid,
// row by row, for the columns the host asks for.  For each grid position in
// range it locates the next stored cell, delivers an empty cell while that
// cell lies further on, and has the cell reader deliver it once the walk
// stands at its position; a break is offered after every delivered cell.
//
// Everything that carries the walk across calls lives in the reading state:
// sheetIndex, gridRow, gridColumn (where the walk stands), pendingRow,
// pendingColumn (the cell located last), recordRow, recordColumn (how the
// file side is counted) and resumeOffset; all lie in the position record,
// so a saved position restores the walk exactly.  rowKind and rowDetail,
// the last RowRecord's attributes, are kept by the proc block alone.
//
// recordColumn is the column of a NextCellRecord: 0 after a RowRecord, one
// more for every cell record passed over and for every advance of the walk
// within a row, the column byte for a CellAtColumnRecord, and 0 again at a
// new row together with gridColumn.
//
// Empty positions ahead of a located cell whose header lies in the window
// are delivered in runs (empty_runs.cpp): locating the cell again there
// would read the same bytes with no host call.
#include "supercalc/grid_walk.h"

#include <cstdint>

#include "input/block_reader.h"
#include "state/output_routines.h"
#include "supercalc/attributes.h"
#include "supercalc/cell_reader.h"
#include "supercalc/empty_runs.h"
#include "supercalc/file_layout.h"
#include "supercalc/sheet_layout.h"

namespace sc5 {

namespace {

constexpr int16_t kLocated = 0;
constexpr int16_t kSheetEnded = -1;

void readRowRecord(FilterState& state) {
  const int16_t length = state.recordLength;
  int16_t consumed = 0;
  if (length >= kRowNumberEnd) {
    state.recordRow = static_cast<int16_t>(readU16(state));
    consumed = kRowNumberEnd;
  }
  state.recordColumn = 0;
  state.rowKind = 0;
  state.rowDetail = 0;
  if (length >= kRowFormatEnd) {
    const uint8_t format = readDataByte(state);
    consumed = kRowFormatEnd;
    uint8_t secondary = 0;
    if (length >= kRowSecondaryEnd) {
      secondary = readDataByte(state);
      consumed = kRowSecondaryEnd;
    }
    const AttributePair row = decodePair(false, format, secondary);
    state.rowKind = row.kind;
    state.rowDetail = row.detail;
  }
  passOver(state, length - consumed);
}

// The file at the type byte of the cell just located, as the next reader
// (or a saved position) needs it.
void stepBackOverHeader(FilterState& state) {
  (void)repositionBy(state, -state.headerSize);
  state.recordLength = 0;
}

// Reads the located cell at the walk's position.  Its header, read by the
// locate, lies wholly in the window when the step back to its type byte
// stays inside it: reading the header again there costs no host call and
// gives the same bytes, so the cell is read on from where the file stands.
// A header that began in an earlier window is stepped back over and read
// again, with the host calls that takes, and what the host gives then is
// what is read.
void readStoredCell(ProcBlock& proc, AttributeMemo& memo) {
  FilterState& state = proc.state;
  if (lastReadInWindow(state, state.headerSize)) {
    readLocatedCell(proc, memo);
    return;
  }
  stepBackOverHeader(state);
  readCell(proc, memo);
}

void readSheetEnd(FilterState& state) {
  (void)repositionBy(state, state.recordLength);
  state.recordRow = static_cast<int16_t>(state.lastRow + 1);
}

// Reads the cell stream forward to the first cell record at or after the
// walk's position within the range.  The walk goes on from the cell's type
// byte; this leaves the file after its header (its type, length and column
// in the state), and the caller steps back over it (stepBackOverHeader)
// unless it reads the cell from there.
int16_t locateNextCell(FilterState& state, uint16_t first, uint16_t last) {
  for (;;) {
    readRecordHeader(state);
    switch (state.recordType) {
      case RowRecord: readRowRecord(state); continue;
      case SheetEndRecord: readSheetEnd(state); return kSheetEnded;
      case kEndOfFile: return kSheetEnded;
      case CellAtColumnRecord:
        state.recordColumn = static_cast<uint16_t>(readHeaderByte(state));
        break;
      case NextCellRecord: break;
      default: passOver(state, state.recordLength); continue;
    }
    const uint16_t column = state.recordColumn;
    const bool located =
        column <= last && ((state.recordRow == state.gridRow && column >= state.gridColumn) ||
                           (state.recordRow > state.gridRow && column >= first));
    if (located) {
      state.pendingRow = state.recordRow;
      state.pendingColumn = column;
      return kLocated;
    }
    // Passed over: a cell of an earlier row or column, or outside the range.
    (void)repositionBy(state, state.recordLength);
    state.recordColumn = static_cast<uint16_t>(state.recordColumn + 1);
  }
}

// Reads on through the rest of the sheet's cell stream without interpreting
// it, up to and including its SheetEndRecord or to the end of the file.
void passOverSheet(FilterState& state) {
  for (;;) {
    readRecordHeader(state);
    if (state.recordType == kEndOfFile) return;
    if (state.recordType == SheetEndRecord) {
      readSheetEnd(state);
      return;
    }
    passOver(state, state.recordLength);
  }
}

void endSheet(ProcBlock& proc, int32_t endKind) {
  FilterState& state = proc.state;
  if (endKind == FxBreakSheetEnd) {
    state.sheetIndex = static_cast<int16_t>(state.sheetIndex + 1);
    state.gridRow = 0;
    state.gridColumn = 0;
    state.recordColumn = 0;
    state.recordRow = -1;
  }
  (void)callBreak(proc, endKind);
}

}  // namespace

void readCells(ProcBlock& proc) {
  FilterState& state = proc.state;
  CellRecord empty{};
  empty.size = sizeof(CellRecord);
  empty.cellType = FxCellEmpty;
  AttributeMemo memo;

  // Every column unless the host says otherwise.
  uint32_t range = 0xFFFF0000u;
  callQueryRange(proc, &range);
  const auto first = static_cast<uint16_t>(range & 0xFFFF);
  const auto last = static_cast<uint16_t>(range >> 16);

  ensureLayoutLoaded(state, state.resumeOffset);
  const int32_t endKind =
      state.sheetIndex < state.lastSheet ? FxBreakSheetEnd : FxBreakLastSheetEnd;

  if (last < first) {
    (void)callBreak(proc, endKind);
    return;
  }
  // A range that begins beyond the row's last grid position meets no
  // position, and only a located position can end the sheet.
  if (first > state.lastColumn + 1) {
    passOverSheet(state);
    endSheet(proc, endKind);
    return;
  }

  for (;;) {
    bool delivered = false;
    if (first <= state.gridColumn && state.gridColumn <= last) {
      if (locateNextCell(state, first, last) == kSheetEnded) break;
      if (state.gridRow < state.pendingRow || state.gridColumn < state.pendingColumn) {
        // The cell lies further on.  While its header lies in the window,
        // the positions up to it are delivered in runs.
        const RunEnd run = lastReadInWindow(state, state.headerSize)
                               ? deliverEmptyRuns(proc, empty, first, last)
                               : RunEnd::None;
        if (run == RunEnd::AtCell) {
          readLocatedCell(proc, memo);
        } else {
          // The walk stands at the cell's type byte again, where the next
          // position (or a saved one) locates it.
          stepBackOverHeader(state);
          if (run == RunEnd::Paused) return;
          if (run == RunEnd::Further) continue;
          callDataCell(proc, &empty);
        }
      } else {
        readStoredCell(proc, memo);
      }
      delivered = true;
    }
    // Every row has the positions 0 to lastColumn + 1.
    if (state.gridColumn <= state.lastColumn) {
      state.gridColumn = static_cast<uint16_t>(state.gridColumn + 1);
      state.recordColumn = static_cast<uint16_t>(state.recordColumn + 1);
    } else if (state.gridRow == INT16_MAX) {
      // No row follows the last one: whatever the stream still holds lies
      // beyond every grid position.
      passOverSheet(state);
      break;
    } else {
      state.gridRow = static_cast<int16_t>(state.gridRow + 1);
      state.gridColumn = 0;
      state.recordColumn = 0;
    }
    if (delivered && callBreak(proc, FxBreakCell) == 1) return;
  }
  endSheet(proc, endKind);
}

}  // namespace sc5
