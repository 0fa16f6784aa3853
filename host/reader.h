// Reading a SuperCalc 5 file through the module: one proc block per file,
// the host's output routines, and a stream of sheets and cells with their
// row and column for the program.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host_file.h"
#include "module.h"

namespace sc5host {

struct Column {
  std::string heading;  // "A" .. "IV"
  uint32_t width;       // in characters
};

struct SheetStart {
  int index = 0;                // 0 = first sheet
  std::vector<Column> columns;  // as the module announces them
  int32_t dateBase = 0;         // Julian Day Number of the date base (1 March 1900)
};

enum class CellKind : uint8_t { Empty, Text, Number, Error, Infinity, NotANumber };

struct Display {
  uint32_t kind = 0;
  uint32_t flags = 0;
  uint32_t param = 0;
};

struct Cell {
  int32_t row = 0;     // 0-based
  int32_t column = 0;  // 0-based
  CellKind kind = CellKind::Empty;
  uint32_t alignment = 0;  // the module's alignment code
  std::string_view text;   // Text: the file's bytes, valid during the call
  double value = 0;        // Number, Infinity, NotANumber
  Display display;         // Number
};

// Receives a sheet at a time, in order.
class CellSink {
 public:
  virtual ~CellSink() = default;
  virtual void sheetStart(const SheetStart&) {}
  virtual void cell(const Cell&) {}
  virtual void sheetEnd() {}
};

struct ColumnRange {
  uint16_t first = 0;
  uint16_t last = 0xFFFF;
};

class Reader {
 public:
  Reader(const Module& module, std::unique_ptr<InputFile> input);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Opens the file; false with `error` ("not a SuperCalc 5 file", ...).
  bool open(std::string& error);
  // Delivers the next sheet to `sink`; false once every sheet has been read.
  bool readSheet(CellSink& sink);
  // The index of the sheet the next readSheet delivers.
  int nextSheet() const { return sheet_; }
  // Remembers the position before the next sheet, and returns to it, so
  // that a sheet can be read twice without holding it.
  void markSheet();
  void returnToMark();
  // A system read error met while reading (the module sees it as the end).
  bool inputFailed() const { return input_->failed; }
  const std::string& failure() const { return input_->failure; }

  ColumnRange range;
  // When set, the cells delivered are added to it now and then (for a
  // progress display on another thread).
  std::atomic<int64_t>* progress = nullptr;

  // Output routine plumbing (public for the routines' trampolines).
  struct Delivery;
  Delivery& delivery() { return *delivery_; }

 private:
  const Routines& routines_;
  std::unique_ptr<InputFile> input_;
  ProcBlock* proc_ = nullptr;
  LocalBlock* local_ = nullptr;
  uint32_t slot_ = 0;
  std::unique_ptr<Delivery> delivery_;
  int sheet_ = 0;
  bool finished_ = false;
  uint8_t mark_[SC5_POSITION_SIZE] = {};
  int markSheet_ = 0;
  bool markFinished_ = false;
};

}  // namespace sc5host
