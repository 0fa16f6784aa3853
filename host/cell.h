// The host library's data model: a sheet as the module announces it, its
// cells with their row and column, and the sink a program receives them in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// A number's display descriptor, as the module delivers it.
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

// What a sink needs of the reader beyond its stored cells, asked as each
// sheet starts: the empty cells (grid positions before a stored cell that
// hold nothing), and the question after each cell whether to pause.  A
// sink that needs neither costs the reader nothing between stored cells.
struct SinkNeeds {
  bool emptyCells = true;
  bool pauses = true;
};

// Receives a sheet at a time, in order.
class CellSink {
 public:
  virtual ~CellSink() = default;
  virtual void sheetStart(const SheetStart&) {}
  virtual void cell(const Cell&) {}
  virtual void sheetEnd() {}
  // Asked after each cell: true ends the reader's current step after it
  // (Reader::continueSheet), so that a program can pull cells.
  virtual bool pause() { return false; }
  virtual SinkNeeds needs() const { return {}; }
};

// The columns the module is asked for, inclusive.
struct ColumnRange {
  uint16_t first = 0;
  uint16_t last = 0xFFFF;
};

}  // namespace sc5host
