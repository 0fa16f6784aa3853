// The command table: every key of the view and what it runs.
#include "commands.h"
#include "viewer.h"

namespace sc5view {

namespace {

// Binds keys to actions in one constant vector. The vector is a function-local static, built on
// the first call and then kept, so pointers to its entries stay good for later callers.
// commandFor() walks it from the top and returns the first entry holding the key: 'n' and 'N' are
// different keys, 'q' and 'Q' share one entry, and a key listed twice would run only the upper
// one. Each action is a lambda without captures, because Command stores a plain function pointer;
// direction and variant travel as arguments, as in move(-1, 0, true) for select-up.
const std::vector<Command>& table() {
  // clang-format off
  static const std::vector<Command> kCommands = {
      {{kUp}, "up", "move a cell up", [](Viewer& v) { v.move(-1, 0, false); }},
      {{kDown}, "down", "move a cell down", [](Viewer& v) { v.move(1, 0, false); }},
      {{kLeft}, "left", "move a cell left", [](Viewer& v) { v.move(0, -1, false); }},
      {{kRight}, "right", "move a cell right", [](Viewer& v) { v.move(0, 1, false); }},
      {{kPageUp}, "page-up", "move a screen up", [](Viewer& v) { v.page(-1, false); }},
      {{kPageDown}, "page-down", "move a screen down", [](Viewer& v) { v.page(1, false); }},
      {{kHome}, "row-start", "the first column of the row", [](Viewer& v) { v.rowEdge(false); }},
      {{kEnd}, "row-end", "the last column of the row", [](Viewer& v) { v.rowEdge(true); }},
      {{kCtrlHome}, "sheet-start", "cell A1", [](Viewer& v) { v.sheetCorner(false); }},
      {{kCtrlEnd}, "sheet-end", "the last cell of the sheet", [](Viewer& v) { v.sheetCorner(true); }},
      {{kShiftUp}, "select-up", "select a row more upwards", [](Viewer& v) { v.move(-1, 0, true); }},
      {{kShiftDown}, "select-down", "select a row more downwards", [](Viewer& v) { v.move(1, 0, true); }},
      {{kShiftLeft}, "select-left", "select a column more leftwards", [](Viewer& v) { v.move(0, -1, true); }},
      {{kShiftRight}, "select-right", "select a column more rightwards", [](Viewer& v) { v.move(0, 1, true); }},
      {{'v'}, "anchor", "anchor a selection here: moves then extend it (v again ends it)", [](Viewer& v) { v.anchor(); }},
      {{kEscape}, "unselect", "drop the selection", [](Viewer& v) { v.dropSelection(); }},
      {{'g'}, "go-to", "go to a cell (B700)", [](Viewer& v) { v.goTo(); }},
      {{kTab, ']'}, "next-sheet", "the next sheet", [](Viewer& v) { v.changeSheet(1); }},
      {{kShiftTab, '['}, "previous-sheet", "the previous sheet", [](Viewer& v) { v.changeSheet(-1); }},
      {{'/'}, "find", "find a text, or with a leading ~ a regular expression", [](Viewer& v) { v.find(false); }},
      {{'\\'}, "find-in-column", "find a text in the cursor's column only", [](Viewer& v) { v.find(true); }},
      {{'n'}, "find-next", "the next match, around the sheet's end", [](Viewer& v) { v.findAgain(true); }},
      {{'N'}, "find-previous", "the previous match, around the sheet's start", [](Viewer& v) { v.findAgain(false); }},
      {{'y'}, "copy", "copy the text shown (a selection as TSV)", [](Viewer& v) { v.copy(false); }},
      {{'Y'}, "copy-value", "copy the value stored (a selection as TSV)", [](Viewer& v) { v.copy(true); }},
      {{'s'}, "save", "save the sheet or the selection to a file, its format by its extension", [](Viewer& v) { v.save(); }},
      {{'i'}, "column-summary", "sum up the cursor's column: counts, distinct values, minimum, maximum, sum, mean, median, std dev", [](Viewer& v) { v.summarize(); }},
      {{'o'}, "sort", "sort the rows by the cursor's column, ascending (replacing the sort keys)", [](Viewer& v) { v.sortBy(false, false); }},
      {{'O'}, "sort-descending", "sort the rows by the cursor's column, descending (replacing the sort keys)", [](Viewer& v) { v.sortBy(true, false); }},
      {{'+'}, "sort-further", "sort by the cursor's column as a further key, ascending", [](Viewer& v) { v.sortBy(false, true); }},
      {{'-'}, "sort-further-descending", "sort by the cursor's column as a further key, descending", [](Viewer& v) { v.sortBy(true, true); }},
      {{'u'}, "file-order", "back to the file's order of rows (the filters stay)", [](Viewer& v) { v.fileOrder(); }},
      {{'e'}, "filter-equal", "keep the rows whose cell in the cursor's column equals the cursor's", [](Viewer& v) { v.filterEqual(); }},
      {{'|'}, "filter-match", "keep the rows whose cell in the cursor's column has a text (~ for a regular expression)", [](Viewer& v) { v.filterMatch(); }},
      {{'w'}, "filter-compare", "keep the rows whose cell in the cursor's column meets a comparison (> 1000, <= 2026-01-01)", [](Viewer& v) { v.filterCompare(); }},
      {{'X'}, "unfilter", "drop every filter: every row shown again", [](Viewer& v) { v.dropFilters(); }},
      {{'F'}, "frequency", "the frequency table of the cursor's column: value, count, percent, bar (o: by value, Enter: its rows)", [](Viewer& v) { v.frequency(); }},
      {{'I'}, "column-statistics", "the statistics of every column: counts, distinct values, min, max, sum, mean, median, std dev", [](Viewer& v) { v.statistics(); }},
      {{'?'}, "help", "these keys", [](Viewer& v) { v.help(); }, true},
      {{'q', 'Q'}, "quit", "quit", [](Viewer& v) { v.quit(); }, true},
  };
  // clang-format on
  return kCommands;
}

}  // namespace

// The span only points into the static vector, which works because table() returns a reference; a
// vector returned by value would be gone before the caller read it. A walk of the span meets the
// entries in the order written above, so a new command's place also decides which entry wins a
// shared key. For example, commandFor(']') passes the entries above next-sheet, finds ']' as that
// entry's second key and returns its address. An entry that leaves out the last field gets
// withoutFile = false from the struct, so a command meant to run with no file shown has to say
// true.
std::span<const Command> commands() { return table(); }

}  // namespace sc5view
