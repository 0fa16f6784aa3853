// Runs of empty grid positions: once the grid walk has located a cell that
// lies further on, and the cell's header lies in the window, the positions
// up to it are delivered without reading the file again.
#pragma once

#include <cstdint>

#include "state/blocks.h"

namespace sc5 {

enum class RunEnd : uint8_t {
  None,     // no run from here: the walk's position is delivered as usual
  Paused,   // the host took the break after the last empty cell
  AtCell,   // the walk stands at the located cell's own position
  Further,  // the walk stands at a position that locates afresh
};

// On entry the walk stands at a position in the range where locateNextCell
// has just located a cell further on, and the file stands after that cell's
// header, which lies wholly in the window.  Delivers the empty cells of the
// positions that would locate the same cell again, each followed by a break,
// and leaves the reading state as those passes of the walk would, but for
// the file, which stays after the header: at AtCell the cell is read from
// there, and the state is as its locate leaves it; at Paused and Further the
// caller steps back over the header.
RunEnd deliverEmptyRuns(ProcBlock& proc, const CellRecord& empty, uint16_t first, uint16_t last);

}  // namespace sc5
