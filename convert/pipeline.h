// One sheet converted on several threads: one thread drives the module and
// records the cells into blocks, others render the blocks' cell texts, and
// the calling thread hands the cells with their texts to the writer in
// order.  The writer sees the calls a plain read makes, with the texts
// cellText makes, so the output is the same bytes; memory is bounded by
// the blocks in flight.
#pragma once

#include <cstddef>

#include "piece_shape.h"
#include "reader.h"
#include "writer.h"

namespace sc5convert {

struct PipelineShape {
  int threads = 2;  // the reading thread and threads - 1 renderers; the caller writes (and renders)
  size_t cellsPerBlock = 4096;
  size_t blocksInFlight = 8;
};

// As reader.readSheet(writer), on `shape.threads` threads besides the
// caller's; false once every sheet has been read.
// A large sheet is read in pieces where `pieces` asks for more than one
// reader and the sheet can be.
bool readSheetPipelined(sc5host::Reader& reader, FormatWriter& writer, const PipelineShape& shape,
                        const PieceShape& pieces = {});

}  // namespace sc5convert
