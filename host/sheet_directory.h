// Where each sheet of a file begins, read from the file's sheet directory
// as the module reads it at open, so that a sheet can be read on a reader
// of its own from its start.  The module itself reaches a sheet by reading
// on past the one before it; a sheet read from the directory's offset is
// the same sheet only where that reading ends at that offset, which the
// caller checks (startsWhereEnded).
#pragma once

#include <cstdint>
#include <vector>

#include "host_file.h"
#include "reader.h"

namespace sc5host {

// The directory's offsets, one per sheet; empty when the file holds no
// directory the module would take.
std::vector<uint32_t> sheetOffsets(const InputFile& input);

// A sheet's last row and column index as its layout declares them: from
// the file's first DimensionsRecord, replaced by one in the sheet's layout
// part (the records from the directory's offset up to the first row or
// the sheet's end), each index the count less 1 when the count, as signed
// 16 bits, is above 0, else the count itself.
struct DeclaredSize {
  uint16_t lastRow = 0;
  uint16_t lastColumn = 0;
};
// One per sheet of the directory; empty when sheetOffsets is.
std::vector<DeclaredSize> declaredSizes(const InputFile& input);

// The place before sheet `sheet` at file offset `offset`, made from the
// place a reader stands at right after open (before sheet 0): the walk at
// row 0, column 0 of that sheet, reading from that offset.
Reader::Place sheetStart(const Reader::Place& opened, int sheet, uint32_t offset);

// True when `ended`, the place a reader stands at after the sheet before
// `start`'s, is where `start` begins reading: then a reader started at
// `start` reads what reading on would have.
bool startsWhereEnded(const Reader::Place& start, const Reader::Place& ended);

}  // namespace sc5host
