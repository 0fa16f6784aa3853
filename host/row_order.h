// The order of a sheet's rows by sort keys: each key a column, ascending
// or descending; stable, so rows that tie on every key keep the file's
// order.  Numbers (dates and times too) compare by value, texts by the
// order `compareTexts` defines; empty cells and errors (error, infinity,
// not-a-number) come last whichever the direction, in the file's order.
// In a column that holds both, numbers come before texts ascending and
// after them descending.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cell.h"
#include "file_view.h"

namespace sc5host {

struct SortKey {
  int32_t column = 0;  // 0-based
  bool descending = false;
  bool operator==(const SortKey&) const = default;
};

// `text` without the blanks (spaces, tabs) around it, as keys and
// conditions are typed.
std::string_view trimBlanks(std::string_view text);

// "C,-B": column letters of either case, each after a - for descending,
// separated by commas (blanks around them allowed); nothing, with `error`
// set, for an empty list or anything that is not a column.
std::optional<std::vector<SortKey>> parseSortKeys(std::string_view typed, std::string& error);
// The keys as parseSortKeys reads them: "C,-B".
std::string sortKeysText(std::span<const SortKey> keys);
// The keys as the status line names them: "C asc, B desc".
std::string sortKeysWords(std::span<const SortKey> keys);

// Texts in the sort's order: by their code points after a simple case
// folding (upper-case letters of ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic to their lower-case forms; a byte that is not valid UTF-8
// counts as itself), then, where the folded texts are equal, by their
// bytes, so that "ABC" comes before "abc" and the order is total.
// Negative, 0 or positive.
int compareTexts(std::string_view a, std::string_view b);
// The folded form compareTexts orders by, as UTF-8 (an invalid byte kept).
std::string foldedText(std::string_view utf8);

// One row's cell in a key column, as the sort compares it.
struct SortValue {
  enum class Rank : uint8_t { Number, Text, Last };
  Rank rank = Rank::Last;  // Last: empty, error, infinity, not-a-number, fill
  double number = 0;
  std::string folded;  // Text: foldedText of it
  std::string text;    // Text: its UTF-8
};
// A cell of this kind, alignment and value (a text's UTF-8) as a sort
// value.  A repeating label (a fill of = or -) is a rule drawn across the
// sheet, not a value, so it comes last as an empty cell does, as it is an
// empty field in a CSV of the values.
SortValue sortValue(CellKind kind, uint32_t alignment, double value, std::string_view utf8);

// a against b under a key of this direction: negative when a comes first.
// Last values tie with one another and come after all others.
int compareSortValues(const SortValue& a, const SortValue& b, bool descending);

// The values of one key column, indexed by sheet row; a row past its end
// holds an empty cell.
using KeyColumn = std::vector<SortValue>;

// The values of `column` in rows 0 .. rows - 1 of the view's current
// sheet, by one scan; nothing when `progress` stopped it.
std::optional<KeyColumn> readKeyColumn(FileView& view, int32_t column, int32_t rows,
                                       const FileView::Progress& progress = nullptr);

// `rows` (sheet rows, 0-based) in the order of `keys`, where `columns[k]`
// holds the values of the column of `keys[k]`.  Stable.
std::vector<int32_t> sortRows(std::span<const int32_t> rows, std::span<const SortKey> keys,
                              std::span<const KeyColumn> columns);

}  // namespace sc5host
