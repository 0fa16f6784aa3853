// Cells as a sink is handed them, for the tests of the writers' cell XML:
// a number right-aligned, a text left-aligned unless told otherwise.
#pragma once

#include <cstdint>
#include <string_view>

#include "cell.h"
#include "sc5filter.h"

namespace sc5test {

// A cell of `kind` at (row, column), aligned as given.
inline sc5host::Cell placedCell(sc5host::CellKind kind, int32_t row, int32_t column,
                                uint32_t alignment) {
  sc5host::Cell cell;
  cell.kind = kind;
  cell.row = row;
  cell.column = column;
  cell.alignment = alignment;
  return cell;
}

inline sc5host::Cell numberCell(double value, int32_t row = 0, int32_t column = 0,
                                sc5host::Display display = {}) {
  sc5host::Cell cell = placedCell(sc5host::CellKind::Number, row, column, FxAlignRight);
  cell.value = value;
  cell.display = display;
  return cell;
}

// `text` must outlive the cell, which only views it.
inline sc5host::Cell textCell(std::string_view text, int32_t row = 0, int32_t column = 0,
                              uint32_t alignment = FxAlignLeft) {
  sc5host::Cell cell = placedCell(sc5host::CellKind::Text, row, column, alignment);
  cell.text = text;
  return cell;
}

}  // namespace sc5test
