// Opening a file: checks that it is a SuperCalc 5 file, reads its global
// part and prepares the first sheet.
#pragma once

#include <cstdint>

#include "state/blocks.h"

namespace sc5 {

// Fills `info` (when given), then reads the signature, the dimensions and the
// sheet directory from offset 0 of the current stream's file and loads sheet
// 0's layout.  Returns FxOk with the resume position at sheet 0's first cell
// record, or FxNotSuperCalc5.
int16_t openFile(FilterState& state, OpenInfoRecord* info);

}  // namespace sc5
