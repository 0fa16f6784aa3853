// Conditions on a column that keep a sheet's rows, combined with AND:
// the cell equals a value, the text it shows matches a text or a ~regular
// expression (the find's matcher and its limits), the shown text equals a
// text, or the cell meets a comparison typed as users type it
// ("> 1000", "<= 2026-01-01", "!= 0", "= abc").
//
// A comparison's operand is a number, an ISO date or time (compared with
// the date serial it names: "2026-01-01", "2026-01-01 12:00", "12:30"), or
// else a text; a text in double quotes is always a text.  A number operand
// compares with number cells by value (dates and times by their serial);
// a text operand with the text every non-empty cell shows, in the sort's
// text order (regardless of case).  Texts, empty cells and errors meet no
// number comparison and empty cells no text comparison; != is the
// negation of =, so it keeps every row whose cell is not equal, empty
// ones included.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_view.h"
#include "search.h"

namespace sc5host {

enum class Comparison : uint8_t { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

// One condition on one column: a plain record, as the view, the command
// line and the frequency table build them.
struct RowCondition {
  enum class Test : uint8_t {
    SameValue,    // the cell has `cell`'s kind and value (a text: the same text)
    ShownEquals,  // the text the cell shows is `text`, byte for byte
    Matches,      // the text the cell shows matches `text` as the find reads it (~ for a regex)
    Compare,      // the cell meets `comparison` with the operand `text` (as typed)
  };
  int32_t column = 0;
  Test test = Test::SameValue;
  ViewCell cell;                              // SameValue
  std::string text;                           // ShownEquals, Matches, Compare
  Comparison comparison = Comparison::Equal;  // Compare
};

// A comparison as typed: an operator (=, ==, !=, <>, <, <=, >, >=) then
// its operand, blanks around both allowed; an operand beginning with one
// of < > = ! only in quotes ("=> 3" is refused).  For `column`.
std::optional<RowCondition> parseComparison(int32_t column, std::string_view typed,
                                            std::string& error);
// A column then a condition, as the command line takes it: "C > 1000",
// "B = abc", or "B ~regex" / "B ~ text" for a match.
std::optional<RowCondition> parseCondition(std::string_view typed, std::string& error);
// The condition in words for the status line: "C > 1000", "B = \"x\"",
// "B ~ abc".
std::string conditionText(const RowCondition& condition, int32_t dateBase);

// A condition made ready to test cells: its matcher compiled, its operand
// read.  Nothing, with `error` set, when the text does not compile or the
// operand is missing.
struct PreparedCondition {
  RowCondition condition;
  std::optional<Matcher> matcher;  // Matches
  bool numeric = false;            // Compare: the operand is a number or date
  double number = 0;               // Compare, numeric
  std::string operand;             // Compare, a text
};
std::optional<PreparedCondition> prepareCondition(const RowCondition& condition, int32_t dateBase,
                                                  std::string& error);

// Whether `cell` (an empty ViewCell for a position holding nothing) meets
// the condition; `tooCostly` set when the regular expression reached its
// bound on it (the cell then does not meet it).
bool meets(const PreparedCondition& prepared, const ViewCell& cell, int32_t dateBase,
           bool& tooCostly);

struct FilterResult {
  std::vector<int32_t> rows;  // the rows of the input that meet every condition, in its order
  int64_t tooCostly = 0;      // cells the regular expression gave up on
  bool interrupted = false;   // progress said stop: `rows` is then the input unchanged
};

// The rows of `rows` (sheet rows of the current sheet, any order) whose
// cells meet every condition, each condition's column read by one scan of
// the sheet.  Empty positions meet a condition as an empty cell.
FilterResult filterRows(FileView& view, std::span<const int32_t> rows,
                        std::span<const PreparedCondition> conditions,
                        const FileView::Progress& progress = nullptr);

}  // namespace sc5host
