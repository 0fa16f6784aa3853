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
// block's arena, and its rendered text once the block is rendered.
struct Recorded {
  sc5host::Cell cell;
  size_t textAt = 0;
};

// Blocks are used again once written, so that a conversion allocates only
// while its blocks grow to their largest.
struct Block {
  std::vector<Recorded> cells;
  std::string arena;             // the delivered texts' bytes
  std::string texts;             // the rendered texts' bytes, one after another
  std::vector<size_t> textEnds;  // where each cell's rendered text ends
  bool taken = false;            // a renderer has it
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
  bool readDone = false;                      // every block is in
  bool more = false;                          // readSheet's answer
  std::exception_ptr failure;                 // a thread's exception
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

void render(Block& block, int32_t dateBase, const WriteOptions& options) {
  block.textEnds.resize(block.cells.size());
  for (size_t i = 0; i < block.cells.size(); ++i) {
    Recorded& recorded = block.cells[i];
    recorded.cell.text =
        std::string_view(block.arena).substr(recorded.textAt, recorded.cell.text.size());
    if (recorded.cell.kind != sc5host::CellKind::Empty)
      appendCellText(block.texts, recorded.cell, dateBase, options);
    block.textEnds[i] = block.texts.size();
  }
}

// Renders blocks in any order until every block is in and taken.
void renderAll(Shared& shared, const WriteOptions& options) {
  for (;;) {
    Block* mine = nullptr;
    int32_t dateBase = 0;
    {
      std::unique_lock hold(shared.lock);
      shared.changed.wait(hold, [&] {
        if (shared.failure) return true;
        for (const auto& block : shared.blocks)
          if (!block->taken) return true;
        return shared.readDone;
      });
      if (shared.failure) return;
      for (const auto& block : shared.blocks)
        if (!block->taken) {
          mine = block.get();
          break;
        }
      if (mine == nullptr) return;  // read done, nothing left to render
      mine->taken = true;
      dateBase = shared.sheet ? shared.sheet->dateBase : 0;
    }
    try {
      render(*mine, dateBase, options);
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
    renderers.emplace_back([&] { renderAll(shared, writer.options()); });

  // The writer, in order: the sheet's start, each block's cells with their
  // texts, the end; the caller renders too when no other thread does.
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
        if (!shared.blocks.empty() &&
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
        continue;
      }
      if (shared.blocks.empty()) break;  // read done
      block = std::move(shared.blocks.front());
      block->taken = true;
      shared.blocks.pop_front();
      shared.changed.notify_all();
    }
    if (!block->rendered) {
      try {
        render(*block, shared.sheet ? shared.sheet->dateBase : 0, writer.options());
      } catch (...) {
        std::lock_guard hold(shared.lock);
        shared.failure = failure = std::current_exception();
        shared.changed.notify_all();
        break;
      }
    }
    const std::string_view texts = block->texts;
    for (size_t i = 0, start = 0; i < block->cells.size(); start = block->textEnds[i++]) {
      const std::string_view text = texts.substr(start, block->textEnds[i] - start);
      writer.usePrecomputed(&text);
      writer.cell(block->cells[i].cell);
    }
    writer.usePrecomputed(nullptr);
    block->clear();
    std::lock_guard hold(shared.lock);
    shared.spare.push_back(std::move(block));
  }
  reading.join();
  for (std::thread& renderer : renderers) renderer.join();
  if (failure) std::rethrow_exception(failure);
  if (started) writer.sheetEnd();
  return shared.more;
}

}  // namespace sc5view
