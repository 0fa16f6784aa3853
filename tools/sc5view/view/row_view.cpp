// Sorting and filtering the rows shown, and what follows the rows shown
// when they are not the file's: the totals of a selection, finding, the
// status line's count of rows.
#include <algorithm>
#include <numeric>

#include "host/cell_ref.h"
#include "host/shown.h"
#include "viewer.h"

namespace sc5view {

using sc5host::columnHeading;
using sc5host::Range;
using sc5host::RowCondition;
using sc5host::SearchResult;
using sc5host::Totals;

namespace {

// Keeps which sheet rows are shown and in what order, and answers selections, searches and the
// status line in those terms. A sort or filter first does any reading it needs, then changes
// shown_, then calls reorder, so a stopped reading leaves the order as it was. Two kinds of row
// number are in play: sheet rows, and places in the order shown, which row_ and a selection use.
// The cursor's sheet row is therefore taken before reorder gives the places new meaning.
std::vector<int32_t> firstRows(int32_t count) {
  std::vector<int32_t> rows(static_cast<size_t>(std::max(count, 0)));
  std::iota(rows.begin(), rows.end(), 0);
  return rows;
}

std::string rowsCount(size_t shown, int32_t of) {
  return std::to_string(shown) + " of " + std::to_string(of) + " rows";
}

}  // namespace

// Rebuilds the order from the filtered rows and the sort keys, and puts
// the cursor on `keepRow` (a sheet row) when it is shown, else on the
// first row shown.
void Viewer::reorder(int32_t keepRow) {
  ShownRows& s = shown_;
  // A selection is kept in places, which would stand for other rows under the new order, so it
  // goes together with its total.
  dropSelection();
  totalled_.reset();
  cached_ = false;
  // With neither sort nor filter a place is the sheet row itself, so no order is kept and the
  // cursor goes straight to keepRow.
  if (!s.active()) {
    s.order.clear();
    s.positionOf.clear();
    row_ = keepRow;
    return;
  }
  const std::vector<int32_t> all = firstRows(s.sheetRows);
  const std::vector<int32_t>& base = s.filters.empty() ? all : s.filtered;
  s.order = s.keys.empty() ? base : sc5host::sortRows(base, s.keys, s.keyColumns);
  // The inverse of `order`, indexed by sheet row, with -1 for a row not shown: order {7, 2, 5}
  // gives 0 at index 7, 1 at 2 and 2 at 5.
  s.positionOf.assign(static_cast<size_t>(sc5host::kMaxRows), -1);
  for (size_t p = 0; p < s.order.size(); ++p)
    s.positionOf[static_cast<size_t>(s.order[p])] = static_cast<int32_t>(p);
  row_ = std::max(0, s.position(keepRow));
  // Puts the cursor's row mid-screen: row 100 with a body of 40 lines gives top 80.
  top_ = std::max(0, row_ - body_ / 2);
}

// `further` adds a key after those set; otherwise this column becomes the sole key. A column that
// is already a key keeps its values, and the sheet is not read again.
void Viewer::sortBy(bool descending, bool further) {
  const int32_t keepRow = sheetRowAt(row_);
  const int32_t column = column_;
  ShownRows& s = shown_;
  const auto known = std::find_if(s.keys.begin(), s.keys.end(),
                                  [&](const sc5host::SortKey& k) { return k.column == column; });
  const bool haveColumn = known != s.keys.end();
  std::optional<sc5host::KeyColumn> values;
  if (!haveColumn) {
    // Values are read for the rows of the sheet, not just those shown, so filters can come and go
    // without another reading.
    values = sc5host::readKeyColumn(*view_, column, sc5host::kMaxRows,
                                    progress("Sorting by column " + columnHeading(column)));
    cached_ = false;  // the reading moved
    if (!values) {
      say("Stopped sorting by column " + columnHeading(column));
      return;
    }
    if (view_->rowsSeen() == 0) {
      say(sheetName() + " holds no cell: nothing to sort");
      return;
    }
    s.sheetRows = view_->rowsSeen();
    values->resize(static_cast<size_t>(s.sheetRows));
  }
  if (!further) {
    // Moved out before s.keys is assigned: that assignment invalidates `known`, and clearing
    // keyColumns would destroy the values.
    sc5host::KeyColumn kept =
        haveColumn ? std::move(s.keyColumns[static_cast<size_t>(known - s.keys.begin())])
                   : std::move(*values);
    s.keys = {{column, descending}};
    s.keyColumns.clear();
    s.keyColumns.push_back(std::move(kept));
  } else if (haveColumn) {
    // The key keeps its rank and just turns direction: sorted by A then B, a further descending
    // sort by A still puts A first.
    known->descending = descending;
  } else {
    // keys and keyColumns run in parallel, entry i of one belonging to entry i of the other, so
    // they grow together.
    s.keys.push_back({column, descending});
    s.keyColumns.push_back(std::move(*values));
  }
  reorder(keepRow);
  say("Sorted by " + sc5host::sortKeysWords(s.keys) + ": " +
      rowsCount(s.order.size(), s.sheetRows));
}

// Drops the sort and keeps the filters, so the order falls back to the filtered rows.
void Viewer::fileOrder() {
  if (shown_.keys.empty()) {
    say("The rows are in the file's order");
    return;
  }
  const int32_t keepRow = sheetRowAt(row_);
  shown_.keys.clear();
  shown_.keyColumns.clear();
  reorder(keepRow);
  say(shown_.active() ? "The file's order: " + rowsCount(shown_.order.size(), shown_.sheetRows)
                      : std::string("The file's order"));
}

// True when the filter was added. A condition that cannot be prepared, a stopped scan or an empty
// result leaves the filters as they were, with a message saying why.
bool Viewer::addFilter(const RowCondition& condition) {
  const int32_t dateBase = view_->sheetStart().dateBase;
  std::string error;
  const std::optional<sc5host::PreparedCondition> prepared =
      sc5host::prepareCondition(condition, dateBase, error);
  if (!prepared) {
    say(error);
    return false;
  }
  ShownRows& s = shown_;
  const std::string words = sc5host::conditionText(condition, dateBase);
  // Every row of the grid the first time: the scan reads the sheet to its
  // end, and the empty rows past its last stored cell are dropped then.
  const std::vector<int32_t> from = s.filters.empty() ? firstRows(sc5host::kMaxRows) : s.filtered;
  // Just the new condition is tested, on rows that passed the earlier ones, so filters combine as
  // "and".
  sc5host::FilterResult result =
      sc5host::filterRows(*view_, from, std::span(&*prepared, 1), progress("Filtering " + words));
  cached_ = false;  // the reading moved
  if (result.interrupted) {
    say("Stopped filtering " + words);
    return false;
  }
  if (s.filters.empty()) s.sheetRows = view_->rowsSeen();
  std::erase_if(result.rows, [&](int32_t row) { return row >= s.sheetRows; });
  const size_t before = s.active() ? s.order.size() : static_cast<size_t>(s.sheetRows);
  // A filter that would leave nothing is refused, so the cursor still has a row to stand on.
  if (result.rows.empty()) {
    say("No row shown has " + words + ": no filter added" +
        (result.tooCostly > 0
             ? " (the pattern was too costly for " + std::to_string(result.tooCostly) + " cells)"
             : ""));
    return false;
  }
  const int32_t keepRow = sheetRowAt(row_);
  s.filters.push_back(condition);
  s.filtered = std::move(result.rows);
  reorder(keepRow);
  say(words + ": " + rowsCount(s.order.size(), s.sheetRows) + " (of " + std::to_string(before) +
      " shown before)" +
      (result.tooCostly > 0 ? "; the pattern was too costly for " +
                                  std::to_string(result.tooCostly) + " cells, left out"
                            : ""));
  return true;
}

void Viewer::filterEqual() {
  RowCondition condition;
  condition.column = column_;
  condition.test = RowCondition::Test::SameValue;
  condition.cell = cursorCell();
  addFilter(condition);
}

// The text goes on as typed, a leading ~ included; a condition that cannot be prepared is reported
// by addFilter.
void Viewer::filterMatch() {
  const std::optional<std::string> typed =
      prompt("Keep rows whose " + columnHeading(column_) + " has (~ for a regular expression): ");
  if (!typed || typed->empty()) return;
  RowCondition condition;
  condition.column = column_;
  condition.test = RowCondition::Test::Matches;
  condition.text = *typed;
  addFilter(condition);
}

void Viewer::filterCompare() {
  const std::optional<std::string> typed = prompt("Keep rows whose " + columnHeading(column_) +
                                                  " is (> 1000, <= 2026-01-01, != 0, = abc): ");
  if (!typed || typed->empty()) return;
  std::string error;
  const std::optional<RowCondition> condition = sc5host::parseComparison(column_, *typed, error);
  if (!condition) {
    say(error);
    return;
  }
  addFilter(*condition);
}

// The sort keys stay. Their values cover the filtered-out rows too, so those are sorted back in
// without reading the sheet.
void Viewer::dropFilters() {
  if (shown_.filters.empty()) {
    say("No filter is set: every row is shown");
    return;
  }
  const int32_t keepRow = sheetRowAt(row_);
  shown_.filters.clear();
  shown_.filtered.clear();
  reorder(keepRow);
  say("Every row shown: " + std::to_string(shown_.sheetRows) + " rows" +
      (shown_.keys.empty() ? "" : ", sorted by " + sc5host::sortKeysWords(shown_.keys)));
}

std::vector<int32_t> Viewer::rowsShown() {
  if (shown_.active()) return shown_.order;
  // The count of rows is known once the sheet has been read through, so that comes first.
  view_->readToEnd();
  return firstRows(view_->rowsSeen());
}

// Turns places into sheet rows, in the order shown, and cuts off places past the end: with order
// {7, 2, 5}, places 1 to 9 give {2, 5}.
std::vector<int32_t> Viewer::rowsOf(const Range& range) const {
  std::vector<int32_t> rows;
  for (int32_t p = range.top; p <= range.bottom && p < shownCount(); ++p)
    rows.push_back(sheetRowAt(p));
  return rows;
}

std::string Viewer::selectionName(const Range& range) const {
  if (!shown_.active()) return sc5host::rangeName(range);
  // One row can be named by its sheet row. Several may lie anywhere in the sheet, so they are
  // counted instead of given as a range.
  if (range.top == range.bottom) {
    const int32_t row = sheetRowAt(range.top);
    return sc5host::rangeName({row, range.left, row, range.right});
  }
  const std::string columns = columnHeading(range.left) +
                              (range.right > range.left ? ":" + columnHeading(range.right) : "");
  return columns + " of " + std::to_string(range.bottom - range.top + 1) + " rows shown";
}

// The count of rows shown and the sort keys, before the note on the file
// (the last part): shortened after every other part.
void Viewer::rowsStatus(std::vector<StatusPart>& parts, std::vector<size_t>& steps) const {
  if (!shown_.active()) return;
  const ShownRows& s = shown_;
  const std::string count = rowsCount(s.order.size(), s.sheetRows);
  const std::string keys = sc5host::sortKeysWords(s.keys);
  StatusPart part;
  if (s.keys.empty()) {
    part.forms = {"  [" + count + "]"};
  } else {
    // Forms run from longest to shortest; the status line can fall back to a later one when space
    // is short.
    part.forms = {"  [" + count + ", sorted by " + keys + "]", "  [" + count + ", " + keys + "]",
                  "  [" + count + "]"};
  }
  part.forms.push_back("  [" + std::to_string(s.order.size()) + "/" + std::to_string(s.sheetRows) +
                       "]");
  // `steps` holds indexes into `parts`, so those at or past the insertion point move up by one.
  // With 5 parts the new one goes in at 4, and a step of 4 becomes 5. Three steps for the new part
  // then go last, enough to pass from its first form to its fourth.
  const size_t at = parts.empty() ? 0 : parts.size() - 1;
  for (size_t& step : steps)
    if (step >= at) ++step;
  parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(at), std::move(part));
  steps.insert(steps.end(), 3, at);
}

bool Viewer::totalRange(const Range& range, Totals& totals,
                        const sc5host::FileView::Progress& progress) {
  if (!shown_.active()) return sc5host::addRange(*view_, range, totals, progress);
  // Rows shown need not be neighbours in the sheet, so the scan takes the row list and the columns
  // are checked here. An interrupted scan returns false and may leave part of the sum in `totals`.
  const sc5host::FileView::Visitor add = [&](const sc5host::Cell& cell) {
    if (cell.column >= range.left && cell.column <= range.right) totals.add(cell);
    return true;
  };
  return view_->scanRows(rowsOf(range), add, progress) != sc5host::FileView::ScanEnd::Interrupted;
}

// The next match after the cursor in the order shown (before it when not
// `forward`), around the rows shown once, so that the cursor's cell is the
// last one looked at: one scan of the rows shown, keeping the match
// nearest in that order.  A cell too costly to match counts as met there.
SearchResult Viewer::searchShown(bool forward) {
  SearchResult result;
  const int32_t dateBase = view_->sheetStart().dateBase;
  // Numbers the cells along the rows shown: place times width plus column. Division and remainder
  // by the same width take the number apart again below.
  const int64_t width = sc5host::kGridColumns + 1;
  const int64_t places = int64_t{shownCount()} * width;
  const int64_t from = int64_t{row_} * width + column_;
  // Larger than the largest distance, which is `places`, so the first match is taken.
  int64_t nearest = places + 1;
  int64_t at = -1;
  bool costly = false;
  const sc5host::FileView::Progress told = progress("Finding \"" + matcher_->typed() + "\"");
  const sc5host::FileView::Visitor visit = [&](const sc5host::Cell& cell) {
    if (!told(cell.row)) {
      // Noted here because it is the visitor that ends the scan; the test after the scan then sees
      // the stop either way.
      result.interrupted = true;
      return false;
    }
    if (findColumn_ && cell.column != *findColumn_) return true;
    const sc5host::Matcher::Match match =
        matcher_->match(sc5host::shownText(view_->viewCell(cell), dateBase));
    if (match == sc5host::Matcher::Match::No) return true;
    const int64_t place = int64_t{shown_.position(cell.row)} * width + cell.column;
    // Steps from the cursor in the search direction, around the end. Adding `places` keeps the
    // remainder from going negative: with 30 places and the cursor at 12, a match at 5 is 23 steps
    // forward or 7 back.
    int64_t distance =
        forward ? (place - from + places) % places : (from - place + places) % places;
    if (distance == 0) distance = places;  // the cursor's own cell, last
    if (distance < nearest) {
      nearest = distance;
      at = place;
      costly = match == sc5host::Matcher::Match::TooCostly;
    }
    // The scan goes on after a match, since a nearer one may still come.
    return true;
  };
  const auto end = view_->scanRows(shown_.order, visit, told);
  if (result.interrupted || end == sc5host::FileView::ScanEnd::Interrupted) {
    result.interrupted = true;
    return result;
  }
  if (at < 0) return result;
  // When the nearest hit is a cell too costly to match, its position is reported with tooCostly
  // set and found left false.
  result.found = !costly;
  result.tooCostly = costly;
  // The row is a place in the order shown, like row_, not a sheet row.
  result.row = static_cast<int32_t>(at / width);
  result.column = static_cast<int32_t>(at % width);
  // Forward, a match at or before the cursor was reached around the end; backward, one at or after
  // it. The cursor's own cell counts as wrapped both ways.
  result.wrapped = forward ? at <= from : at >= from;
  return result;
}

}  // namespace sc5view
