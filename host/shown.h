// A cell in words: the text the grid shows for it, its stored value, and
// the description the status line gives of it.
#pragma once

#include <cstdint>
#include <string>

#include "file_view.h"
#include "number_text.h"

namespace sc5host {

// As a column shows its numbers: general numbers to the digits a column
// has room for, not at full precision.
sc5host::RenderOptions shownRendering();

// The text the grid shows (before it is fitted to the column's width).
std::string shownText(const sc5host::ViewCell& cell, int32_t dateBase);
// The value as stored: a number's shortest round-trip digits, a text.
std::string storedText(const sc5host::ViewCell& cell);

// The parts of a cell's description, longest first, for the status line
// to shorten: its kind and stored value ("number 650"), the text shown
// ("$650.00"), its display format ("currency 2 decimals, separators") and
// its short form ("currency 2").
struct CellWords {
  std::string what;
  std::string shown;  // empty when the same as the value
  std::string format;
  std::string shortFormat;
};
CellWords describeCell(const sc5host::ViewCell& cell, int32_t dateBase);

}  // namespace sc5host
