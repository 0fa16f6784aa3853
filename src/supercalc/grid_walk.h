// The grid walk: a sheet's cells delivered position by position, row by
// row, for the column range the host asks for.
#pragma once

#include "state/blocks.h"

namespace sc5 {

// Delivers the grid positions of the sheet being delivered from where the
// walk stands, offering a break after every delivered cell, until the host
// answers 1 or the sheet ends (break kind 3, or 2 after the last sheet).
void readCells(ProcBlock& proc);

}  // namespace sc5
