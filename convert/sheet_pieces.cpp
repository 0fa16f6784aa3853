// Reading a sheet in pieces.  The sheet map gives the rows a piece may
// begin at and the record the walk holds there; pieces of about
// cellsPerPiece cells are cut at those rows.  Reader threads take the
// lowest piece no one reads (never more than `ahead` past the one being
// handed on) and read it on a session of their own, opened for it, from the
// made record.  Blocks wait in their piece's stage until the pieces before
// it are handed on; a reader of a later piece waits while the stages hold
// stageLimit blocks, the reader of the piece being handed on never, so
// memory stays bounded and the sheet is always read on.
//
// A piece's reading is known right once the reading before it is, and
// ended at the record this one began from: a session opened afresh holds
// what the walk holds at such a point, the row's attributes included, as
// the map's rows carry none.  So a reader that has read a piece waits
// until its piece is known right, then holds its end against the next
// piece's made record: where they agree, the next piece's reading is right
// too; where they differ, the reader goes on reading the next piece on the
// same session, in the true state, and that reading replaces the other.
// Blocks go on to the writer only from readings known right, in order.
#include "sheet_pieces.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <thread>

#include "sheet_directory.h"
#include "sheet_map.h"

namespace sc5convert {

using sc5host::Reader;

struct Piece {
  int32_t row = 0;                           // its first row
  int64_t cellsBefore = 0;                   // the map's count of the sheet's cells before it
  uint8_t made[SC5_POSITION_SIZE] = {};      // the record the map made for it
  bool first = false;                        // the first piece: read from the sheet's start
  int generation = 0;                        // its reading replaced: blocks of earlier ones dropped
  bool taken = false;                        // a reader reads it
  bool right = false;                        // its reading is known to be the sheet's
  bool done = false;                         // read through
  bool begun = false;                        // its first block handed on
  bool endedSheet = false;                   // its reading met the sheet's end
  Reader::Place end;                         // where its reading stopped
  int64_t cells = 0;                         // stored cells it delivered
  bool readPastEnd = false;                  // its session read past the end of the file
  std::deque<std::unique_ptr<Block>> stage;  // its blocks, not yet handed on
};

struct PieceReading {
  std::deque<Piece> pieces;
  size_t next = 0;   // the first piece not yet handed on whole
  size_t ahead = 0;  // how far past `next` a reader may take a piece
  size_t blocksInFlight = 0;
  size_t staged = 0;  // blocks in the stages
  size_t stageLimit = 0;
  bool over = false;     // the sheet's last block handed on, or a failure
  size_t lastPiece = 0;  // the piece the sheet ended in, once over
  int readAgain = 0;     // readings replaced by a reader going on
  int seamsJoined = 0;
  size_t cellsPerRun = 0;
  std::unique_ptr<Block> held;  // a piece's last block, waiting for the next piece's first
};

void handOnPieces(Shared& shared) {
  PieceReading& reading = *shared.pieces;
  const bool runs = reading.cellsPerRun > 0;
  bool moved = false;
  while (!reading.over && reading.next < reading.pieces.size()) {
    Piece& piece = reading.pieces[reading.next];
    if (!piece.right) break;
    const bool last = piece.endedSheet || reading.next + 1 == reading.pieces.size();
    while (!piece.stage.empty() && shared.blocks.size() < reading.blocksInFlight) {
      // With runs of a fixed size, a piece's newest block waits while the
      // piece is read: it may be the piece's last, which ends short.
      if (runs && !piece.done && piece.stage.size() == 1) break;
      std::unique_ptr<Block> block = std::move(piece.stage.front());
      piece.stage.pop_front();
      --reading.staged;
      const bool first = !piece.begun;
      piece.begun = true;
      if (first && reading.held) {
        // The seam's two short blocks make one run.
        reading.held->joined = std::move(block);
        block = std::move(reading.held);
        ++reading.seamsJoined;
      } else if (runs && piece.done && piece.stage.empty() && !last) {
        reading.held = std::move(block);
        continue;
      }
      shared.blocks.push_back(std::move(block));
      moved = true;
    }
    if (!piece.done || !piece.stage.empty()) break;
    if (last) {
      if (reading.held) {  // the pieces after it delivered nothing
        shared.blocks.push_back(std::move(reading.held));
        moved = true;
      }
      reading.over = true;
      reading.lastPiece = reading.next;
      break;
    }
    ++reading.next;
  }
  shared.toPiece.notify_all();  // a piece within reach, a piece known right, the end
  if (moved) shared.toWrite.notify_one();
}

namespace {

// A piece reader's sink: the stored cells into blocks staged for the
// piece being read, waiting while the stages are full unless the piece is
// the one being handed on.
class PieceSink : public sc5host::BlockSink {
 public:
  PieceSink(Shared& shared, size_t cellsPerBlock, size_t cellsPerRun)
      : shared_(shared), cellsPerBlock_(cellsPerBlock), cellsPerRun_(cellsPerRun) {}

  // The cells recorded from here on are `piece`'s; the first of them is
  // the sheet's `cell`th (counted from 0).
  void reading(size_t piece, int generation, int64_t cell) {
    piece_ = piece;
    generation_ = generation;
    cell_ = cell;
  }
  // The sheet's cells recorded before the next one (counted from 0).
  int64_t cellsBefore() const { return cell_; }

  // A block ends at the next multiple of the runs' size, so that only the
  // blocks on either side of a seam are short.
  sc5host::CellBlock& block() override {
    if (!current_) current_ = shared_.spareBlock(cellsPerBlock_);
    if (cellsPerRun_ > 0 && current_->cells.empty()) {
      const auto run = static_cast<int64_t>(cellsPerRun_);
      current_->cells.limit(static_cast<size_t>(run - cell_ % run));
    }
    return current_->cells;
  }
  void blockFull() override { stage(); }
  void sheetEnd() override { stage(); }

 private:
  // The block so far to the piece's stage.
  void stage() {
    if (!current_ || current_->cells.empty()) return;
    cell_ += static_cast<int64_t>(current_->cells.size());
    PieceReading& reading = *shared_.pieces;
    std::unique_lock hold(shared_.lock);
    const auto stale = [&] {
      return shared_.failure || reading.over || reading.pieces[piece_].generation != generation_;
    };
    shared_.toPiece.wait(hold, [&] {
      return stale() || piece_ == reading.next || reading.staged < reading.stageLimit;
    });
    if (stale()) {
      current_->clear();  // nobody wants these cells: keep nothing, read on
      return;
    }
    reading.pieces[piece_].stage.push_back(std::move(current_));
    ++reading.staged;
    handOnPieces(shared_);
  }

  Shared& shared_;
  size_t cellsPerBlock_;
  size_t cellsPerRun_;
  std::unique_ptr<Block> current_;
  int64_t cell_ = 0;
  size_t piece_ = 0;
  int generation_ = 0;
};

// What a reader thread needs of the sheet.
struct SheetToRead {
  const Reader& reader;  // opens the sessions
  Reader::Place start;   // the place before the sheet's first cell
  size_t cellsPerBlock;
  size_t cellsPerRun;
};

// Where a piece's reading begins.
struct PieceStart {
  bool first = false;  // at the sheet's start
  int32_t row = 0;
  uint8_t record[SC5_POSITION_SIZE] = {};
};

// A session opened afresh, standing where `piece` begins.
std::unique_ptr<Reader> openAt(const SheetToRead& sheet, PieceSink& sink, const PieceStart& piece) {
  sc5host::Failure error;
  std::unique_ptr<Reader> session = sheet.reader.sibling(error);
  if (session == nullptr) throw std::runtime_error(error.message);
  session->returnTo(sheet.start);
  session->startSheet(sink);
  if (!piece.first) {
    Reader::Place place = session->place();
    std::memcpy(place.record, piece.record, sizeof place.record);
    place.row = piece.row;
    place.column = 0;
    session->resumeSheet(place, sink);
  }
  return session;
}

// One reader thread: reads pieces until the sheet is over.
void readPieces(Shared& shared, const SheetToRead& sheet) {
  PieceReading& reading = *shared.pieces;
  PieceSink sink(shared, sheet.cellsPerBlock, sheet.cellsPerRun);
  std::unique_ptr<Reader> session;
  size_t index = 0;
  int generation = 0;
  for (;;) {
    if (session == nullptr) {
      // The lowest piece within reach that nobody reads.
      std::unique_lock hold(shared.lock);
      Piece* piece = nullptr;
      shared.toPiece.wait(hold, [&] {
        if (shared.failure || reading.over) return true;
        const size_t reach = std::min(reading.pieces.size(), reading.next + reading.ahead);
        for (size_t i = reading.next; i < reach; ++i)
          if (!reading.pieces[i].taken) {
            index = i;
            piece = &reading.pieces[i];
            return true;
          }
        return false;
      });
      if (piece == nullptr) return;
      piece->taken = true;
      generation = piece->generation;
      PieceStart start{piece->first, piece->row, {}};
      std::memcpy(start.record, piece->made, sizeof start.record);
      const int64_t cellsBefore = piece->cellsBefore;
      hold.unlock();
      sink.reading(index, generation, cellsBefore);
      session = openAt(sheet, sink, start);
    }
    int32_t stop = Reader::kNoStop;
    {
      std::lock_guard hold(shared.lock);
      if (index + 1 < reading.pieces.size()) stop = reading.pieces[index + 1].row;
    }
    const int64_t before = session->storedCells();
    session->stopAtRow(stop);
    const bool paused = session->continueSheet();
    if (paused) session->endBlock();  // else sheetEnd staged the rest
    const Reader::Place end = session->place();

    std::unique_lock hold(shared.lock);
    Piece* piece = &reading.pieces[index];
    if (piece->generation != generation || reading.over) {
      session.reset();  // replaced, or the sheet ended before it
      continue;
    }
    piece->done = true;
    piece->endedSheet = !paused;
    piece->end = end;
    piece->cells = session->storedCells() - before;
    piece->readPastEnd = session->input().readPastEnd;
    handOnPieces(shared);
    // Only once this reading is known right does its end say anything of the next.
    shared.toPiece.wait(hold, [&] {
      return shared.failure || reading.over || piece->generation != generation || piece->right;
    });
    if (shared.failure || reading.over || piece->generation != generation || !paused ||
        index + 1 == reading.pieces.size()) {
      session.reset();
      continue;
    }
    Piece& next = reading.pieces[index + 1];
    if (std::memcmp(end.record, next.made, sizeof end.record) == 0) {
      // The next piece read from its made record begins where this one ended.
      if (!next.right) {
        next.right = true;
        handOnPieces(shared);
      }
      session.reset();
      continue;
    }
    // The map's record is not the walk's here: go on with the next piece on
    // this session, which stands where the walk stands.
    for (auto& block : next.stage) {
      block->clear();
      shared.spare.push_back(std::move(block));
    }
    reading.staged -= next.stage.size();
    next.stage.clear();
    ++next.generation;
    ++reading.readAgain;
    next.taken = next.right = true;
    next.done = next.endedSheet = false;
    index += 1;
    generation = next.generation;
    sink.reading(index, generation, sink.cellsBefore());
    handOnPieces(shared);
  }
}

}  // namespace

bool readInPieces(Reader& reader, Shared& shared, const PieceShape& shape) {
  const sc5host::InputFile& input = reader.input();
  if (shape.readers < 2 || input.inMemory || input.readAt || reader.columns().first != 0)
    return false;
  const Reader::Place begin = reader.place();
  const auto positions = static_cast<int32_t>(shared.sheet->columns.size()) + 1;
  if (reader.columns().last < positions - 1) return false;
  // The map is walked before any piece is read, while the renderers wait
  // too: by twice as many threads as will read.
  const sc5host::SheetMap map =
      sc5host::mapSheet(reader.input(), begin.record, positions, {2 * shape.readers});
  if (!map.splittable || map.storedCells < 4 * static_cast<int64_t>(shape.cellsPerPiece))
    return false;

  PieceReading reading;
  Piece& first = reading.pieces.emplace_back();
  first.first = first.right = true;
  // Pieces of about cellsPerPiece cells; where the starts lie so far apart
  // that a piece would hold many times that, what is staged would not stay
  // bounded, and the sheet is read by one session.
  const auto size = static_cast<int64_t>(shape.cellsPerPiece);
  int64_t cut = 0;
  for (const sc5host::RowStart& start : map.starts) {
    if (start.cellsBefore - cut < size) continue;
    if (start.cellsBefore - cut > 4 * size) return false;
    Piece& piece = reading.pieces.emplace_back();
    piece.row = start.row;
    piece.cellsBefore = start.cellsBefore;
    std::memcpy(piece.made, start.record, sizeof piece.made);
    if (shape.spoilRecords) piece.made[0] ^= 1;
    cut = start.cellsBefore;
  }
  if (map.storedCells - cut > 4 * size) return false;
  reading.ahead = static_cast<size_t>(shape.readers) + 1;
  reading.blocksInFlight = shape.blocksInFlight;
  reading.stageLimit = static_cast<size_t>(shape.readers) + 2;
  reading.cellsPerRun = shape.cellsPerRun;

  // Sessions beside this one must open: where one does not (a descriptor
  // limit, say), the sheet is read here.
  {
    sc5host::Failure error;
    if (reader.sibling(error) == nullptr) return false;
  }
  const SheetToRead sheet{reader, begin, std::max<size_t>(shape.cellsPerBlock, 1),
                          shape.cellsPerRun};
  {
    std::lock_guard hold(shared.lock);
    shared.pieces = &reading;
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < shape.readers; ++i)
    threads.emplace_back([&] {
      try {
        readPieces(shared, sheet);
      } catch (...) {
        std::lock_guard hold(shared.lock);
        shared.fail(std::current_exception());
      }
    });
  for (std::thread& thread : threads) thread.join();

  int64_t cells = 0;
  bool readPastEnd = false;
  Reader::Place ended;
  {
    std::lock_guard hold(shared.lock);
    shared.pieces = nullptr;
    if (shared.failure) return true;
    for (size_t i = 0; i <= reading.lastPiece; ++i) {
      cells += reading.pieces[i].cells;
      readPastEnd = readPastEnd || reading.pieces[i].readPastEnd;
    }
    ended = reading.pieces[reading.lastPiece].end;
    if (shape.tally != nullptr) {
      shape.tally->pieces += static_cast<int>(reading.lastPiece + 1);
      shape.tally->readAgain += reading.readAgain;
      shape.tally->seamsJoined += reading.seamsJoined;
    }
  }
  reader.finishSheet(ended, cells, readPastEnd);
  return true;
}

}  // namespace sc5convert
