// The pipelined sheet: a reading thread, rendering threads and the writer.
#include "pipeline.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sc5view {

namespace {

// A cell as recorded: the delivered cell with its text's bytes in the
// block's arena.
struct Recorded {
  sc5host::Cell cell;
  size_t textAt = 0;
};

// Blocks are used again once written, so that a conversion allocates only
// while its blocks grow to their largest.  A block is rendered either as
// its cells' texts, which the writer then writes, or, for a writer whose
// runs can be written elsewhere, as the writer's own bytes.
struct Block {
  std::vector<Recorded> cells;
  std::string arena;                  // the delivered texts' bytes
  std::string texts;                  // the rendered texts' bytes, one after another
  std::vector<size_t> textEnds;       // where each cell's rendered text ends
  std::unique_ptr<Output> bytes;      // a run's bytes
  std::unique_ptr<FormatWriter> run;  // writes them, from the running state at the block's start
  bool taken = false;                 // a thread renders it
  bool rendered = false;

  void clear() {
    cells.clear();
    arena.clear();
    texts.clear();
    textEnds.clear();
    taken = rendered = false;
  }
};

struct Shared {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::unique_ptr<Block>> blocks;  // in order, not yet written
  std::vector<std::unique_ptr<Block>> spare;  // written, to be filled again
  std::optional<sc5host::SheetStart> sheet;   // once announced
  bool started = false;                       // the writer has begun the sheet
  // The running state at the start of the first block not yet taken, for
  // a writer whose runs are written elsewhere; null otherwise.
  std::unique_ptr<FormatWriter> tracker;
  bool readDone = false;       // every block is in
  bool more = false;           // readSheet's answer
  std::exception_ptr failure;  // a thread's exception
};

// Records the reader's calls into blocks for the others.
class Recorder : public sc5host::CellSink {
 public:
  Recorder(Shared& shared, const PipelineShape& shape) : shared_(shared), shape_(shape) {}

  void sheetStart(const sc5host::SheetStart& sheet) override {
    std::lock_guard hold(shared_.lock);
    shared_.sheet = sheet;
    shared_.changed.notify_all();
  }

  void cell(const sc5host::Cell& cell) override {
    if (!current_) current_ = spareBlock();
    Recorded& recorded = current_->cells.emplace_back();
    recorded.cell = cell;
    recorded.textAt = current_->arena.size();
    current_->arena.append(cell.text);
    if (current_->cells.size() >= shape_.cellsPerBlock) hand();
  }

  void sheetEnd() override { hand(); }

  // The block so far to the renderers, waiting while too many are in flight.
  void hand() {
    if (!current_) return;
    std::unique_lock hold(shared_.lock);
    shared_.changed.wait(
        hold, [&] { return shared_.blocks.size() < shape_.blocksInFlight || shared_.failure; });
    if (shared_.failure) {  // nobody writes any more: read on to the end, keeping nothing
      current_.reset();
      return;
    }
    shared_.blocks.push_back(std::move(current_));
    shared_.changed.notify_all();
  }

 private:
  std::unique_ptr<Block> spareBlock() {
    std::lock_guard hold(shared_.lock);
    if (shared_.spare.empty()) return std::make_unique<Block>();
    std::unique_ptr<Block> block = std::move(shared_.spare.back());
    shared_.spare.pop_back();
    return block;
  }

  Shared& shared_;
  const PipelineShape& shape_;
  std::unique_ptr<Block> current_;
};

// Takes a block to render, with the lock held.  Blocks are taken in order,
// so the tracker passes over each one's cells in turn and gives the block
// the running state at its start.
void take(Shared& shared, Block& block) {
  block.taken = true;
  if (!shared.tracker) return;
  if (!block.run) {
    block.bytes = Output::memory();
    block.run = shared.tracker->runWriter(*block.bytes);
  } else {
    block.run->takeState(*shared.tracker);
  }
  for (const Recorded& recorded : block.cells) shared.tracker->pass(recorded.cell);
}

void render(Block& block, int32_t dateBase, const FormatWriter& writer) {
  const bool texts = !block.run;
  if (texts) block.textEnds.resize(block.cells.size());
  for (size_t i = 0; i < block.cells.size(); ++i) {
    Recorded& recorded = block.cells[i];
    recorded.cell.text =
        std::string_view(block.arena).substr(recorded.textAt, recorded.cell.text.size());
    if (!texts) {
      block.run->cell(recorded.cell);
      continue;
    }
    if (recorded.cell.kind != sc5host::CellKind::Empty)
      writer.renderCell(block.texts, recorded.cell, dateBase);
    block.textEnds[i] = block.texts.size();
  }
}

// The first block no thread renders yet, or null.
Block* untaken(Shared& shared) {
  for (const auto& block : shared.blocks)
    if (!block->taken) return block.get();
  return nullptr;
}

// Renders blocks as they come until every block is in and taken.
void renderAll(Shared& shared, const FormatWriter& writer) {
  for (;;) {
    Block* mine = nullptr;
    int32_t dateBase = 0;
    {
      std::unique_lock hold(shared.lock);
      shared.changed.wait(hold, [&] {
        if (shared.failure) return true;
        if (shared.started && untaken(shared) != nullptr) return true;
        return shared.readDone && untaken(shared) == nullptr;
      });
      if (shared.failure) return;
      mine = untaken(shared);
      if (mine == nullptr) return;  // read done, nothing left to render
      take(shared, *mine);
      dateBase = shared.sheet->dateBase;
    }
    try {
      render(*mine, dateBase, writer);
    } catch (...) {
      std::lock_guard hold(shared.lock);
      shared.failure = std::current_exception();
      shared.changed.notify_all();
      return;
    }
    std::lock_guard hold(shared.lock);
    mine->rendered = true;
    shared.changed.notify_all();
  }
}

// Writes a rendered block: the run's bytes, or each cell with its text.
void write(Block& block, FormatWriter& writer) {
  if (block.run) {
    writer.appendRun(*block.bytes);
    return;
  }
  const std::string_view texts = block.texts;
  for (size_t i = 0, start = 0; i < block.cells.size(); start = block.textEnds[i++]) {
    const std::string_view text = texts.substr(start, block.textEnds[i] - start);
    writer.usePrecomputed(&text);
    writer.cell(block.cells[i].cell);
  }
  writer.usePrecomputed(nullptr);
}

}  // namespace

bool readSheetPipelined(sc5host::Reader& reader, FormatWriter& writer, const PipelineShape& shape) {
  Shared shared;
  Recorder recorder(shared, shape);
  std::thread reading([&] {
    bool more = false;
    try {
      more = reader.readSheet(recorder);
    } catch (...) {
      std::lock_guard hold(shared.lock);
      shared.failure = std::current_exception();
    }
    std::lock_guard hold(shared.lock);
    shared.more = more;
    shared.readDone = true;
    shared.changed.notify_all();
  });
  std::vector<std::thread> renderers;
  for (int i = 1; i < shape.threads; ++i)
    renderers.emplace_back([&] { renderAll(shared, writer); });

  // The writer, in order: the sheet's start, each block, the end; the
  // caller renders too when no other thread does.
  bool started = false;
  std::exception_ptr failure;
  for (;;) {
    std::unique_ptr<Block> block;
    {
      std::unique_lock hold(shared.lock);
      shared.changed.wait(hold, [&] {
        if (shared.failure) return true;
        if (!started && shared.sheet) return true;
        // The next block, rendered, or not yet taken (then rendered here).
        if (started && !shared.blocks.empty() &&
            (shared.blocks.front()->rendered || !shared.blocks.front()->taken))
          return true;
        return shared.readDone && shared.blocks.empty();
      });
      if (shared.failure) {
        failure = shared.failure;
        break;
      }
      if (!started && shared.sheet) {
        started = true;
        const sc5host::SheetStart sheet = *shared.sheet;
        hold.unlock();
        writer.sheetStart(sheet);
        std::unique_ptr<FormatWriter> tracker = writer.runWriter(writer.output());
        hold.lock();
        shared.tracker = std::move(tracker);
        shared.started = true;
        shared.changed.notify_all();
        continue;
      }
      if (shared.blocks.empty()) break;  // read done
      block = std::move(shared.blocks.front());
      shared.blocks.pop_front();
      if (!block->taken) take(shared, *block);
      shared.changed.notify_all();
    }
    if (!block->rendered) {
      try {
        render(*block, shared.sheet->dateBase, writer);
      } catch (...) {
        std::lock_guard hold(shared.lock);
        shared.failure = failure = std::current_exception();
        shared.changed.notify_all();
        break;
      }
    }
    write(*block, writer);
    block->clear();
    std::lock_guard hold(shared.lock);
    shared.spare.push_back(std::move(block));
  }
  reading.join();
  for (std::thread& renderer : renderers) renderer.join();
  if (failure) std::rethrow_exception(failure);
  if (!started) return shared.more;
  if (shared.tracker) writer.takeState(*shared.tracker);
  writer.sheetEnd();
  return shared.more;
}

}  // namespace sc5view
