// The blocks a pipelined sheet's cells travel in, and what the threads of
// the pipeline share: the blocks in order, the spare ones, the sheet and
// the end.  Private to the pipeline and the reading of a sheet in pieces.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cell_block.h"
#include "writer.h"

namespace sc5convert {

struct PieceReading;

// Blocks are used again once written, so that a conversion allocates only
// while its blocks grow to their largest.  A block is rendered either as
// its cells' texts, which the writer then writes, or, for a writer whose
// runs can be written elsewhere, as the writer's own bytes.
struct Block {
  explicit Block(size_t cells) : cells(cells) {}
  sc5host::CellBlock cells;           // the stored cells, as the reader recorded them
  std::string texts;                  // the rendered texts' bytes, one after another
  std::vector<size_t> textEnds;       // where each cell's rendered text ends
  std::unique_ptr<Output> bytes;      // a run's bytes
  std::unique_ptr<FormatWriter> run;  // writes them, from the running state at the block's start
  std::unique_ptr<Block> joined;      // cells that follow in the same run (a seam's), or null
  bool tracked = false;               // its running state is set: it may be rendered
  bool taken = false;                 // a thread renders it
  bool rendered = false;

  void clear() {
    cells.clear();
    texts.clear();
    textEnds.clear();
    tracked = taken = rendered = false;
  }
};

// Visits the cells of `block` and then those of the block joined to it.
template <class Visit>
void eachCell(const Block& block, Visit visit) {
  for (const Block* part = &block; part != nullptr; part = part->joined.get())
    for (size_t i = 0; i < part->cells.size(); ++i) visit(part->cells.cell(i));
}

// Each kind of thread waits on a condition of its own and is woken only by
// a change it waits for: a block handed on wakes the writer, which must
// track it before anyone renders it, not the renderers as well.
struct Shared {
  std::mutex lock;
  std::condition_variable toRead;             // the reader: room for another block
  std::condition_variable toRender;           // renderers: a block to render, or the end
  std::condition_variable toWrite;            // the writer: a block in, tracked, rendered
  std::condition_variable toPiece;            // piece readers: room, a piece to read, the end
  std::deque<std::unique_ptr<Block>> blocks;  // in order, not yet written
  std::vector<std::unique_ptr<Block>> spare;  // written, to be filled again
  std::optional<sc5host::SheetStart> sheet;   // once announced
  bool readDone = false;                      // every block is in
  bool more = false;                          // readSheet's answer
  std::exception_ptr failure;                 // a thread's exception
  PieceReading* pieces = nullptr;             // while the sheet is read in pieces

  // A block to fill: a spare one, else a new one of `cells` cells.
  std::unique_ptr<Block> spareBlock(size_t cells) {
    std::lock_guard hold(lock);
    if (spare.empty()) return std::make_unique<Block>(std::max<size_t>(cells, 1));
    std::unique_ptr<Block> block = std::move(spare.back());
    spare.pop_back();
    return block;
  }

  // A written block and the one joined to it, to be filled again.  Called
  // with the lock held.
  void recycle(std::unique_ptr<Block> block) {
    if (block->joined) recycle(std::move(block->joined));
    block->clear();
    spare.push_back(std::move(block));
  }

  // A thread failed: everyone stops waiting.  Called with the lock held.
  void fail(std::exception_ptr exception) {
    if (!failure) failure = exception;
    toRead.notify_all();
    toRender.notify_all();
    toWrite.notify_all();
    toPiece.notify_all();
  }
};

}  // namespace sc5convert
