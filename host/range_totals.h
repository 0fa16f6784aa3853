// What a spreadsheet's status bar shows for a selected range: the cells in
// it, the numbers among them, their sum, average, minimum and maximum, in
// the format of the numbers when they share one.  Totals are read through
// the sheet's marks, so a range of any size costs one reading of its rows;
// totals of a larger range that holds a smaller one (a selection being
// extended) add only the cells of the difference.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "file_view.h"

namespace sc5host {

// Rows and columns, inclusive, 0-based.
struct Range {
  int32_t top = 0;
  int32_t left = 0;
  int32_t bottom = 0;
  int32_t right = 0;
  bool contains(int32_t row, int32_t column) const {
    return row >= top && row <= bottom && column >= left && column <= right;
  }
  int64_t positions() const { return int64_t{bottom - top + 1} * int64_t{right - left + 1}; }
  bool operator==(const Range&) const = default;
};
std::string rangeName(const Range& range);  // "B2:D10", or "B2" for one cell

// A sum of doubles kept with its rounding error (Neumaier), so that the
// order in which parts of a range are added changes nothing a user sees.
struct ExactSum {
  double sum = 0;
  double error = 0;
  void add(double value);
  void add(const ExactSum& other);
  double value() const { return sum + error; }
};

struct Totals {
  int64_t cells = 0;    // stored cells
  int64_t numbers = 0;  // number cells among them
  int64_t texts = 0;
  ExactSum sum;
  double minimum = 0;
  double maximum = 0;
  // The display the numbers share; mixed when two differ.
  sc5host::Display display;
  bool mixed = false;
  void add(const sc5host::Cell& cell);
  void add(const Totals& other);
};

// Adds the cells of `range` in the current sheet to `totals`; false when
// `progress` stopped the reading (the totals are then partial).
bool addRange(sc5host::FileView& view, const Range& range, Totals& totals,
              const sc5host::FileView::Progress& progress = nullptr);

// The cells to read to turn the totals of `known` into those of `wanted`,
// when `wanted` is `known` grown on one side; none when it is not.
std::optional<Range> difference(const Range& known, const Range& wanted);

// A value as the range's numbers show: in their shared format, else as a
// general number.  `sum` asks for a sum, which a date or time would not
// mean: it is shown as a general number.
std::string totalText(const Totals& totals, double value, int32_t dateBase, bool sum = false);

}  // namespace sc5host
