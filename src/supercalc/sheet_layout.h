// Loading one sheet's layout part into the reading state: its dimensions,
// default and column widths, and the sheet and column display attributes.
#pragma once

#include <cstdint>

#include "state/blocks.h"

namespace sc5 {

// Resets the per-sheet fields and fills them from sheet `sheet`'s layout
// records.  Leaves the file at the RowRecord or SheetEndRecord that ends the
// layout part (or past the end of the file).  An index outside 0 to
// lastSheet, which only a restored position record can bring, leaves the
// reset defaults and reads nothing.  Neither sets loadedSheet nor restores
// the reading position; recordRow is left alone.
void loadSheetLayout(FilterState& state, int16_t sheet);

// When the sheet being delivered is not the loaded one: loads its layout,
// marks it loaded and returns the file to `returnTo`.
void ensureLayoutLoaded(FilterState& state, int32_t returnTo);

// The last index of a DimensionsRecord count: count - 1 when the count,
// read as signed, is above 0, else the count itself.
inline int16_t lastRowIndex(uint16_t count) {
  const auto signedCount = static_cast<int16_t>(count);
  return signedCount > 0 ? static_cast<int16_t>(signedCount - 1) : signedCount;
}

// Likewise for columns, stopping at the last column of the format, IV.
uint16_t lastColumnIndex(uint16_t count);

}  // namespace sc5
