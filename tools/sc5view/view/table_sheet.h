// A sheet of the view's own over the file's (the frequency table, the
// statistics of every column): rows of texts under headings, a cursor
// cell, the leading column frozen while the rest scroll, a title bar and
// a status line giving the cursor cell's whole text and the sheet's keys.
#pragma once

#include <string>
#include <vector>

#include "keys.h"

namespace sc5view {

struct TableColumn {
  std::string heading;
  bool right = false;  // aligned right (counts, numbers)
  size_t widest = 40;  // a wider text is cut to this many columns
};

struct TableSheet {
  std::vector<TableColumn> columns;
  std::vector<std::vector<std::string>> rows;  // a text a column
  std::string title;                           // on the bar below the rows
  std::string hint;                            // its keys, at the status line's right
  std::vector<Key> ends;                       // keys that end the showing besides Esc and q
  // The cursor: kept between showings.
  size_t row = 0;
  size_t column = 0;
};

}  // namespace sc5view
