// Reading one stored cell at the current position and delivering it to the
// host: as text in pieces of at most 128 bytes, as a number with its display
// descriptor, as a special value, or as an empty cell for a record that is
// not a cell.
#pragma once

#include <cstdint>

#include "state/blocks.h"

namespace sc5 {

struct AttributeMemo;

// On entry the file stands at a record's type byte; on return at the next
// record's (provided the body held what the content path read).  The
// walk's attribute memo serves the cells of one read call.
void readCell(ProcBlock& proc, AttributeMemo& memo);
void readCell(ProcBlock& proc);
// The same for a cell record whose header has just been read (the file
// stands after it: its type, length and column are in the state).
void readLocatedCell(ProcBlock& proc, AttributeMemo& memo);

// Copies value bytes 0-7 into the record's value; true when the double's
// exponent field is all ones (an infinity or a not-a-number).
bool storeValue(CellRecord& cell, const FilterState& state);

}  // namespace sc5
