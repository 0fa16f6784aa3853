// Runs of empty grid positions, delivered from what the walk has located.
//
// Locating the same cell again at the next position, with its header in
// the window, reads the same bytes, makes no host call and steps back to
// the same type byte.  A CellAtColumnRecord then has the same column (its
// column byte, which pendingColumn holds once it is located), a
// NextCellRecord the walk's recordColumn, which moves up by one with the
// walk within a row and starts again with it at a new row.  Which positions
// deliver an empty cell ahead of the cell therefore follows from the walk's
// position alone: they are counted, delivered with nothing read, and the
// walk is put where those passes would have left it.
#include "supercalc/empty_runs.h"

#include <algorithm>

#include "state/output_routines.h"
#include "supercalc/file_layout.h"

namespace sc5 {

namespace {

// The positions of a run in the order the walk visits them: `inRow` from
// the walk's own along its row, then `rows` whole rows, each with the
// `width` positions from `first` on that lie in the range.
struct Run {
  int32_t inRow;
  int32_t rows;
  int32_t width;
  bool toRowEnd;  // inRow reaches the last position of the row in range

  int32_t total() const { return inRow + rows * width; }
};

struct Delivered {
  int32_t count;
  bool paused;  // the host took the break after the last one
};

// `run` (1 or more) empty cells, each followed by a break, until the host
// takes one.  Nothing of the reading state is touched, so the loop keeps
// all it needs in registers.
[[gnu::noinline]] Delivered deliverEmpties(const ProcBlock& proc, const CellRecord* empty,
                                           int32_t run) {
  const EmptyPositionCalls calls(proc);
  int32_t left = run;
  do {
    if (calls.deliver(empty)) return {run - left + 1, true};
  } while (--left != 0);
  return {run, false};
}

// A run of one, the common one of a sheet with cells side by side, without
// setting up the loop.
Delivered deliverEmpty(const ProcBlock& proc, const CellRecord& empty) {
  callDataCell(proc, &empty);
  return {1, callBreak(proc, FxBreakCell) == 1};
}

// The run from the walk's position, where the cell is located further on.
// Along the walk's row it goes to the last position in range from which
// the walk advances (lastColumn + 1, then the next row; lastColumn in row
// 32767, after whose last position the walk reads through to the sheet's
// end), stopping short of the cell's own position in its own row and, for
// a NextCellRecord, where its column would pass `last`.  A cell of a later
// row is located at every position in range of the rows between: a
// CellAtColumnRecord by the column it was located with, which lies in the
// range, and a NextCellRecord by recordColumn, which goes along with the
// walk's column from the start of each row.
Run planRun(const FilterState& state, uint16_t first, uint16_t last) {
  const int32_t rowEnd = state.gridRow == INT16_MAX ? state.lastColumn : state.lastColumn + 1;
  const int32_t reach = std::min<int32_t>(last, rowEnd) - state.gridColumn + 1;
  const int32_t cell = state.pendingColumn;
  int32_t inRow = reach;
  if (state.recordType == NextCellRecord)
    inRow = std::min(reach, last - cell + 1);
  else if (state.recordRow == state.gridRow)
    inRow = std::min(reach, cell - state.gridColumn);
  Run run{inRow, 0, std::min<int32_t>(last, state.lastColumn + 1) - first + 1, inRow == reach};
  if (run.toRowEnd && state.recordRow > state.gridRow)
    run.rows = state.recordRow - state.gridRow - 1;
  return run;
}

void moveToNextRow(FilterState& state) {
  state.gridRow = static_cast<int16_t>(state.gridRow + 1);
  state.gridColumn = 0;
  state.recordColumn = 0;
}

// The walk as the passes over the first `count` positions of `run` leave
// it: the cell located at the last of them pending, and the walk advanced
// past it within its row or, from the row's last position, at the start of
// the next row.  Returns the row of the last position.
int16_t placeAfter(FilterState& state, const Run& run, int32_t count, uint16_t first) {
  int32_t at = count - 1;
  auto row = state.gridRow;
  int32_t column = state.gridColumn + at;
  int32_t cell = state.pendingColumn;
  if (at < run.inRow) {
    if (state.recordType == NextCellRecord) cell += at;
  } else {
    at -= run.inRow;
    row = static_cast<int16_t>(row + 1 + at / run.width);
    column = first + at % run.width;
    if (state.recordType == NextCellRecord) cell = column;
  }
  state.pendingColumn = static_cast<uint16_t>(cell);
  state.gridRow = row;
  if (column <= state.lastColumn) {
    state.gridColumn = static_cast<uint16_t>(column + 1);
    state.recordColumn = static_cast<uint16_t>(cell + 1);
  } else {
    moveToNextRow(state);
  }
  return row;
}

}  // namespace

RunEnd deliverEmptyRuns(ProcBlock& proc, const CellRecord& empty, uint16_t first, uint16_t last) {
  FilterState& state = proc.state;
  // A position past the row's last one (restored from a record made for
  // another layout) is the last of its row, which the runs do not model:
  // the walk delivers it as usual.
  if (state.gridColumn > state.lastColumn + 1) return RunEnd::None;
  // The run of one position right before a CellAtColumnRecord of the
  // walk's row, a gap among cells side by side, comes first.
  if (state.recordType == CellAtColumnRecord && state.recordRow == state.gridRow &&
      state.gridColumn <= state.lastColumn && state.pendingColumn == state.gridColumn + 1) {
    state.gridColumn = state.pendingColumn;
    state.recordColumn = static_cast<uint16_t>(state.pendingColumn + 1);
    if (deliverEmpty(proc, empty).paused) return RunEnd::Paused;
    state.recordColumn = state.pendingColumn;
    return RunEnd::AtCell;
  }
  RunEnd nothingMore = RunEnd::None;
  for (;;) {
    const Run run = planRun(state, first, last);
    const int32_t total = run.total();
    if (total <= 0) return nothingMore;
    const Delivered done =
        total == 1 ? deliverEmpty(proc, empty) : deliverEmpties(proc, &empty, total);
    const int16_t lastRow = placeAfter(state, run, done.count, first);
    if (done.paused) return RunEnd::Paused;
    nothingMore = RunEnd::Further;
    if (run.toRowEnd && lastRow != INT16_MAX) {
      // Every position in range of the last row is delivered; the rest of
      // it and the next row's positions before `first` deliver nothing.
      if (state.gridRow == lastRow) moveToNextRow(state);
      state.gridColumn = first;
      state.recordColumn = first;
    }
    if (state.gridColumn < first || state.gridColumn > last) return RunEnd::Further;

    // The cell test of locateNextCell on the same cell again, at the walk's
    // new position.
    const uint16_t column =
        state.recordType == CellAtColumnRecord ? state.pendingColumn : state.recordColumn;
    const bool located =
        column <= last && ((state.recordRow == state.gridRow && column >= state.gridColumn) ||
                           (state.recordRow > state.gridRow && column >= first));
    if (!located) return RunEnd::Further;
    state.recordColumn = column;
    state.pendingColumn = column;
    if (state.gridRow >= state.pendingRow && state.gridColumn >= state.pendingColumn)
      return RunEnd::AtCell;
  }
}

}  // namespace sc5
