// A sheet's rows found from its record headers alone, without the module:
// where each row's cells begin, and the position record the module's walk
// holds at the start of that row, so that a large sheet can be read as
// pieces on several module sessions and joined exactly.  The map vouches
// only for what it can count: at anything else (rows out of order, a cell
// behind a position already delivered, a record that runs past the end of
// the file, a cell record shorter than what the module reads of it, a
// sheet without its end record) it says not to split.  Where it vouches,
// the walk delivers each cell record as a stored cell where the map counts
// it, and nothing else: the map also gives the sheet's extent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_file.h"
#include "sc5filter.h"

namespace sc5host {

// A row a piece may begin at: the walk stands at column 0 of `row`, the
// previous row delivered whole, the row's RowRecord read and its first
// cell located.  `record` is the position record the walk holds there.
struct RowStart {
  int32_t row = 0;
  uint32_t offset = 0;      // the RowRecord's first byte
  int64_t cellsBefore = 0;  // cell records of the sheet before the row's
  uint8_t record[SC5_POSITION_SIZE] = {};
};

struct SheetMap {
  bool splittable = false;
  std::string why;               // when not splittable: the first thing not vouched for
  std::vector<RowStart> starts;  // ascending rows, each a possible start
  int32_t storedRows = 0;        // RowRecords with at least one cell
  int64_t storedCells = 0;       // cell records
  int32_t lastCellRow = -1;      // the row of the last cell record; -1 for none
  int32_t cellColumns = 0;       // one past the furthest cell record's column
  uint32_t end = 0;              // the offset after the SheetEndRecord
};

// How a map is walked: a sheet with at least `leastSpan` bytes a segment
// after its start, to the end of the file, is walked in up to `threads`
// segments side by side, each begun at a RowRecord found by its bytes.  A
// segment counts only where the walk before it stops exactly at its
// RowRecord; past one that does not, the walk goes on alone.  The map is
// the one a single walk makes.
struct MapShape {
  int threads = 1;
  uint64_t leastSpan = uint64_t{8} << 20;
};

// Maps a sheet from `startRecord`, the position record of the walk before
// the sheet's first cell (taken at open for sheet 0, after the previous
// sheet for the others), through its SheetEndRecord.  `positions` is the
// number of grid positions the walk visits in a row: the columns announced
// plus one.  The starts' records are made from `startRecord`, so the fields
// the walk does not count carry over as they are.  Reads the input in large
// pieces; bounded by the input's size.
SheetMap mapSheet(const InputFile& input, const uint8_t (&startRecord)[SC5_POSITION_SIZE],
                  int32_t positions, const MapShape& shape = {});

}  // namespace sc5host
