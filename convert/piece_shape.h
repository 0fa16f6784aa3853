// How a large sheet is read in pieces on module sessions side by side:
// what the pipeline asks of the reading in pieces, and what a test can
// count of it.
#pragma once

#include <cstddef>

namespace sc5convert {

struct PieceTally {
  int pieces = 0;       // pieces read
  int readAgain = 0;    // of them, read again from the record the piece before ended at
  int seamsJoined = 0;  // seams whose two short blocks went on as one run
};

struct PieceShape {
  int readers = 1;  // sessions reading side by side; 1 reads on the pipeline's own
  size_t cellsPerPiece = size_t{1} << 14;
  size_t cellsPerBlock = 4096;
  size_t blocksInFlight = 8;  // the writer's: blocks handed on, not yet written
  // The writer's runs' size (FormatWriter::cellsPerRun, which the pipeline
  // sets): blocks are cut at its multiples of the sheet's cells and each
  // seam's two short blocks are joined into one run; 0: cut anywhere.
  size_t cellsPerRun = 0;
  bool spoilRecords = false;    // for tests: every made record is wrong, every piece read again
  PieceTally* tally = nullptr;  // where given, counted into
};

}  // namespace sc5convert
