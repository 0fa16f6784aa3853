// A large sheet read as pieces on several module sessions side by side,
// each piece from the position record the sheet map made for its first
// row, its blocks handed on in order to the pipeline's writer.  Each seam
// is checked byte for byte as it is handed on: a piece whose record is not
// the one the piece before it ended at is read again from that one, so
// the writer sees exactly the blocks one reading of the sheet gives.
#pragma once

#include "piece_shape.h"
#include "pipeline_blocks.h"
#include "reader.h"

namespace sc5convert {

// Reads the sheet `reader` has just started (announced to its sink) in
// pieces into `shared`'s blocks, and ends the sheet on `reader` as though
// it had read it through.  False, having read nothing, where the sheet is
// better read by `reader` alone: too small, not mapped, in memory, or a
// column range that leaves out positions.
bool readInPieces(sc5host::Reader& reader, Shared& shared, const PieceShape& shape);

// Hands on as many blocks of the pieces as may go to the writer, in order;
// with the lock held.  The writer calls it as it takes a block.
void handOnPieces(Shared& shared);

}  // namespace sc5convert
