// The pipelined sheet: a reading thread, rendering threads and the writer.
//
// The reading thread does nothing the others can do: the reader records
// each stored cell straight into the block being filled (a 16-byte
// record, its text in the block's arena), never asks whether to pause and
// passes over the empty cells.  The writing thread
// carries the writer's running state over each block in order, so that
// the renderers can write blocks side by side; it then appends what they
// made, in order.
#include "pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cell_block.h"
#include "pipeline_blocks.h"
#include "sheet_pieces.h"

namespace sc5convert {

namespace {

// Takes the reader's stored cells in blocks and hands them to the others.
class Recorder : public sc5host::BlockSink {
 public:
  Recorder(Shared& shared, const PipelineShape& shape) : shared_(shared), shape_(shape) {}

  void sheetStart(const sc5host::SheetStart& sheet) override {
    std::lock_guard hold(shared_.lock);
    shared_.sheet = sheet;
    shared_.toWrite.notify_one();
  }

  sc5host::CellBlock& block() override {
    if (!current_) current_ = shared_.spareBlock(shape_.cellsPerBlock);
    return current_->cells;
  }
  void blockFull() override { hand(); }
  void sheetEnd() override { hand(); }

 private:
  // The block so far to the others, waiting while too many are in flight.
  void hand() {
    if (!current_ || current_->cells.empty()) return;
    std::unique_lock hold(shared_.lock);
    shared_.toRead.wait(
        hold, [&] { return shared_.blocks.size() < shape_.blocksInFlight || shared_.failure; });
    if (shared_.failure) {  // nobody writes any more: read on to the end, keeping nothing
      current_->clear();
      return;
    }
    shared_.blocks.push_back(std::move(current_));
    shared_.toWrite.notify_one();
  }

  Shared& shared_;
  const PipelineShape& shape_;
  std::unique_ptr<Block> current_;
};

// Gives the block the running state at its start and carries the state
// over its cells, writing nothing: on the writing thread, block after
// block in order.
void track(FormatWriter& tracker, Block& block) {
  if (!block.run) {
    block.bytes = Output::memory();
    block.run = tracker.runWriter(*block.bytes);
  } else {
    block.run->takeState(tracker);
  }
  eachCell(block, [&](const sc5host::Cell& cell) { tracker.pass(cell); });
}

void render(Block& block, int32_t dateBase, const FormatWriter& writer) {
  if (block.run) {
    eachCell(block, [&](const sc5host::Cell& cell) { block.run->cell(cell); });
    return;
  }
  block.textEnds.clear();
  eachCell(block, [&](const sc5host::Cell& cell) {
    writer.renderCell(block.texts, cell, dateBase);
    block.textEnds.push_back(block.texts.size());
  });
}

// The first block that may be rendered and no thread renders yet, or null.
Block* renderable(Shared& shared) {
  for (const auto& block : shared.blocks)
    if (block->tracked && !block->taken) return block.get();
  return nullptr;
}

// Renders blocks as they come until every block is in and taken.
void renderAll(Shared& shared, const FormatWriter& writer) {
  for (;;) {
    Block* mine = nullptr;
    int32_t dateBase = 0;
    {
      std::unique_lock hold(shared.lock);
      shared.toRender.wait(hold, [&] {
        if (shared.failure || renderable(shared) != nullptr) return true;
        if (!shared.readDone) return false;
        for (const auto& block : shared.blocks)
          if (!block->taken) return false;  // one still to be tracked
        return true;
      });
      if (shared.failure) return;
      mine = renderable(shared);
      if (mine == nullptr) return;  // read done, nothing left to render
      mine->taken = true;
      dateBase = shared.sheet->dateBase;
    }
    try {
      render(*mine, dateBase, writer);
    } catch (...) {
      std::lock_guard hold(shared.lock);
      shared.fail(std::current_exception());
      return;
    }
    std::lock_guard hold(shared.lock);
    mine->rendered = true;
    shared.toWrite.notify_one();
  }
}

// Writes a rendered block: the run's bytes, or each cell with its text.
void write(Block& block, FormatWriter& writer) {
  if (block.run) {
    writer.appendRun(*block.run, *block.bytes);
    return;
  }
  const std::string_view texts = block.texts;
  size_t i = 0, start = 0;
  eachCell(block, [&](const sc5host::Cell& cell) {
    const std::string_view text = texts.substr(start, block.textEnds[i] - start);
    start = block.textEnds[i++];
    writer.usePrecomputed(&text);
    writer.cell(cell);
  });
  writer.usePrecomputed(nullptr);
}

// What the writing thread does next.
enum class Step { Fail, Start, Write, Track, Render, Done };

}  // namespace

bool readSheetPipelined(sc5host::Reader& reader, FormatWriter& writer, const PipelineShape& shape,
                        const PieceShape& pieces) {
  Shared shared;
  Recorder recorder(shared, shape);
  std::thread reading([&] {
    bool more = false;
    try {
      // A large sheet in pieces on sessions of their own, where it can be;
      // else on this one.
      more = reader.startSheet(recorder);
      PieceShape cut = pieces;
      cut.cellsPerRun = writer.cellsPerRun();
      if (more && !readInPieces(reader, shared, cut))
        while (reader.continueSheet()) {
        }
    } catch (...) {
      std::lock_guard hold(shared.lock);
      shared.fail(std::current_exception());
    }
    std::lock_guard hold(shared.lock);
    shared.more = more;
    shared.readDone = true;
    shared.toWrite.notify_one();
    shared.toRender.notify_all();
  });
  std::vector<std::thread> renderers;
  for (int i = 1; i < shape.threads; ++i)
    renderers.emplace_back([&] { renderAll(shared, writer); });

  // The writer, in order: the sheet's start, each block, the end.  Between
  // blocks it carries the running state over the next block not yet
  // tracked, and renders a block itself when no other thread has taken it.
  bool started = false;
  std::unique_ptr<FormatWriter> tracker;  // the running state past the blocks tracked
  std::exception_ptr failure;
  for (;;) {
    std::optional<Step> step;
    Block* block = nullptr;
    std::unique_ptr<Block> front;
    {
      std::unique_lock hold(shared.lock);
      // The next step, or none yet.
      const auto next = [&]() -> std::optional<Step> {
        if (shared.failure) return Step::Fail;
        if (!started) {
          if (shared.sheet) return Step::Start;
          if (shared.readDone) return Step::Done;
          return std::nullopt;
        }
        if (!shared.blocks.empty() && shared.blocks.front()->rendered) return Step::Write;
        for (const auto& b : shared.blocks)
          if (!b->tracked) {
            block = b.get();
            return Step::Track;
          }
        if ((block = renderable(shared)) != nullptr) return Step::Render;
        if (shared.readDone && shared.blocks.empty()) return Step::Done;
        return std::nullopt;
      };
      shared.toWrite.wait(hold, [&] { return (step = next()).has_value(); });
      if (*step == Step::Fail) {
        failure = shared.failure;
        break;
      }
      if (*step == Step::Done) {
        shared.toRender.notify_all();  // the renderers see the end
        break;
      }
      if (*step == Step::Write) {
        front = std::move(shared.blocks.front());
        shared.blocks.pop_front();
        shared.toRead.notify_one();
        if (shared.pieces != nullptr) handOnPieces(shared);
      } else if (*step == Step::Render) {
        block->taken = true;
      }
    }
    try {
      switch (*step) {
        case Step::Start: {
          started = true;
          writer.sheetStart(*shared.sheet);
          tracker = writer.runWriter(writer.output());
          break;
        }
        case Step::Track: {
          if (tracker) track(*tracker, *block);
          std::lock_guard hold(shared.lock);
          block->tracked = true;
          shared.toRender.notify_one();
          break;
        }
        case Step::Render: {
          render(*block, shared.sheet->dateBase, writer);
          std::lock_guard hold(shared.lock);
          block->rendered = true;
          break;
        }
        case Step::Write: {
          write(*front, writer);
          std::lock_guard hold(shared.lock);
          shared.recycle(std::move(front));
          break;
        }
        default: break;
      }
    } catch (...) {
      failure = std::current_exception();
      std::lock_guard hold(shared.lock);
      shared.fail(failure);
      break;
    }
  }
  reading.join();
  for (std::thread& renderer : renderers) renderer.join();
  if (failure) std::rethrow_exception(failure);
  if (!started) return shared.more;
  if (tracker) writer.takeState(*tracker);
  writer.sheetEnd();
  return shared.more;
}

}  // namespace sc5convert
