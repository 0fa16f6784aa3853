// Reading a SuperCalc 5 file through the module: one proc block per file,
// the host's output routines, and a stream of sheets and cells with their
// row and column for the program.
//
// Errors in this library are reported one way: a function that can fail
// returns false (or null) and says why in its `error` argument, a Failure
// with its code and message.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "cell.h"
#include "failure.h"
#include "host_file.h"
#include "module.h"

namespace sc5host {

// What readers have done so far, for a display on another thread: stored
// cells delivered, and bytes of their inputs read.
struct ReadProgress {
  std::atomic<int64_t> cells{0};
  std::atomic<int64_t> bytes{0};
};

class Reader {
 public:
  // Nothing is read until open.  `progress`, when given, has the stored
  // cells delivered and the input bytes read added to it now and then, and
  // exactly by the end of every sheet.
  Reader(const Module& module, std::unique_ptr<InputFile> input, ColumnRange range = {},
         ReadProgress* progress = nullptr);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Binds the file to the module and opens it; false with `error` (not a
  // SuperCalc 5 file, a system read error, out of memory).
  bool open(Failure& error);
  // Delivers the next sheet to `sink`; false once every sheet has been read.
  bool readSheet(CellSink& sink);
  // The same in steps, for a program that pulls cells: startSheet announces
  // the next sheet to `sink` (false once every sheet has been read); each
  // continueSheet then delivers cells until the sink asks to pause (true)
  // or the sheet ends (false, after its sheetEnd).
  bool startSheet(CellSink& sink);
  bool continueSheet();
  // The index of the sheet the next readSheet delivers.
  int nextSheet() const;
  // Remembers the position before the next sheet, and returns to it, so
  // that a sheet can be read twice without holding it.
  void markSheet();
  void returnToMark();
  // A place before a sheet, returned to by this reader or by another one
  // open on the same file; or, taken at a pause, a place inside a sheet,
  // with the row and column the next cell is delivered at.
  struct Place {
    uint8_t record[SC5_POSITION_SIZE] = {};
    int sheet = 0;
    bool finished = false;
    bool inSheet = false;
    int32_t row = 0;
    int32_t column = 0;
  };
  Place place() const;
  void returnTo(const Place& place);
  // Goes back (or on) to a place inside the sheet this reader started
  // last, delivering to `sink` from there; continueSheet then reads on.
  // False for a place of another sheet, or one not inside a sheet.
  bool resumeSheet(const Place& place, CellSink& sink);
  // Makes continueSheet pause where the walk enters row `row`, the rows
  // before it delivered whole: where a piece of a sheet ends and the next
  // begins.  kNoStop for none, as at first.
  static constexpr int32_t kNoStop = INT32_MAX;
  void stopAtRow(int32_t row);
  // For a sink that takes its cells in blocks: hands it the block being
  // filled now, as though full, and goes on in another; so that the cells
  // before a pause and after it lie in blocks of their own.
  void endBlock();
  // A second reader of the same file, opened, with the same columns, for
  // reading a part of a sheet beside this one; it tells no progress.  Null
  // for an input in memory, or with `error`.
  // `bufferSize`: of its input's buffer, as sameInput takes it.
  std::unique_ptr<Reader> sibling(Failure& error, size_t bufferSize = 0) const;
  // The columns this reader asks for.
  ColumnRange columns() const;
  // Ends the sheet this reader started as though it had read it through:
  // `ended` is where another reader of the same file stood after the
  // sheet's end, `storedCells` the stored cells the sheet delivered there,
  // and `readPastEnd` whether that reading read past the end of the file.
  // The sink's sheetEnd follows; continueSheet then reads nothing.
  void finishSheet(const Place& ended, int64_t storedCells, bool readPastEnd);
  // The first sheet (0-based) inside which the module read past the end of
  // the file: the file is cut short there.  -1 when none.
  int truncatedSheet() const;
  // Stored (non-empty) cells delivered since the file was opened, every
  // reading of a sheet counted.
  int64_t storedCells() const;
  // A system read error met while reading (the module sees it as the end),
  // and what it was ("read error: ...").
  bool inputFailed() const;
  const Failure& failure() const;
  // The file being read, for a program that looks at its bytes beside the
  // module (its size, its hash, its directory).
  const InputFile& input() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace sc5host
