// How a large sheet is read in pieces on module sessions side by side:
// what the pipeline asks of the reading in pieces, and what a test can
// count of it.
#pragma once

#include <cstddef>

namespace sc5convert {

struct PieceTally {
  int pieces = 0;     // pieces read
  int readAgain = 0;  // of them, read again from the record the piece before ended at
};

struct PieceShape {
  int readers = 1;  // sessions reading side by side; 1 reads on the pipeline's own
  size_t cellsPerPiece = size_t{1} << 14;
  size_t cellsPerBlock = 4096;
  size_t blocksInFlight = 8;    // the writer's: blocks handed on, not yet written
  bool spoilRecords = false;    // for tests: every made record is wrong, every piece read again
  PieceTally* tally = nullptr;  // where given, counted into
};

}  // namespace sc5convert
