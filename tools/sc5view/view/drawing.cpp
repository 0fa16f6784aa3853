// Drawing the view: column headings and row numbers frozen, the sheet laid
// out as the grid lays it out, the selection, a sheet bar naming every
// sheet the file's directory lists, and a status line that describes the
// cell under the cursor (or the selection's totals) in the width there is.
#include <algorithm>

#include "host/cell_ref.h"
#include "host/shown.h"
#include "viewer.h"

namespace sc5view {

using sc5convert::columnsOf;
using sc5convert::composeRow;
using sc5convert::gridNumber;
using sc5convert::GridSlot;
using sc5host::CellWords;
using sc5host::columnHeading;
using sc5host::describeCell;
using sc5host::Range;
using sc5host::reference;
using sc5host::shownRendering;
using sc5host::shownText;
using sc5host::Totals;
using sc5host::totalText;

using sc5host::CellKind;

void Viewer::draw() {
  follow();
  fetch();
  screen_->clear();
  drawHeadings();
  drawRows();
  drawSheetBar();
  drawStatus();
  screen_->show();
}

// Leaves rows_ holding the rows of the screen's body; drawRows() and cursorCell() index it by
// distance from top_.
void Viewer::fetch() {
  if (!view_) {
    rows_.clear();
    return;
  }
  // The key is sheet, top row and height only. Sort order and filters are not part of it, so
  // whatever changes those has to clear cached_ itself.
  if (cached_ && cachedSheet_ == view_->sheet() && cachedTop_ == top_ && cachedCount_ == body_)
    return;
  // With a sort or filter active, top_ counts positions in shown_.order. With 100 rows in order,
  // top_ 90 and body_ 20, first is 90 and count is min(20, 10) = 10.
  if (shown_.active()) {
    const auto first = static_cast<size_t>(std::min(top_, shownCount()));
    const size_t count = std::min<size_t>(static_cast<size_t>(body_), shown_.order.size() - first);
    view_->rowList(std::span(shown_.order).subspan(first, count), rows_);
    // Pads with blank rows up to body_, so that drawRows() can index each body line.
    rows_.resize(static_cast<size_t>(body_),
                 sc5host::ViewRow(static_cast<size_t>(view_->positions())));
  } else {
    view_->rows(top_, body_, rows_);
  }
  // A cell seen past the announced columns widens the sheet.
  if (view_->columnsSeen() > columns()) {
    // Happens ahead of drawHeadings(), so a widening found while reading shows in this same frame.
    sheetChanged();
    follow();
  }
  cached_ = true;
  cachedSheet_ = view_->sheet();
  cachedTop_ = top_;
  cachedCount_ = body_;
}

void Viewer::drawHeadings() {
  screen_->put(0, 0, std::string(static_cast<size_t>(width_), ' '), Style::Heading);
  const std::optional<Range> selected = selection();
  for (int32_t c = left_; c < columns(); ++c) {
    // With starts of 0, 10 and 25 and left_ = 1, column 2 begins at 25 - 10 = 15.
    const size_t x =
        grid_.starts[static_cast<size_t>(c)] - grid_.starts[static_cast<size_t>(left_)];
    if (x >= static_cast<size_t>(available())) break;
    const uint32_t width = grid_.widths[static_cast<size_t>(c)];
    const std::string heading = columnHeading(c);
    // Centres the heading: "AB" in a width of 10 starts 4 in. The test keeps the unsigned
    // subtraction from wrapping when the heading is wider than its column.
    const size_t at = x + (width > heading.size() ? (width - heading.size()) / 2 : 0);
    const Style style = c == column_                                              ? Style::Cursor
                        : selected && c >= selected->left && c <= selected->right ? Style::Selected
                                                                                  : Style::Heading;
    // Centring can push the heading past the edge although its column starts inside it; the
    // subtraction below would then wrap.
    if (at < static_cast<size_t>(available()))
      screen_->put(0, gutter_ + static_cast<int>(at),
                   columnsOf(heading, 0, static_cast<size_t>(available()) - at), style);
  }
}

void Viewer::drawRows() {
  if (!view_) {
    if (!refused_.empty())
      screen_->put(2, 2, "The file changed on disk and cannot be shown: " + refused_,
                   Style::Normal);
    return;
  }
  const int32_t dateBase = view_->sheetStart().dateBase;
  const sc5host::RenderOptions render = shownRendering();
  const int32_t ncolumns = columns();
  const std::optional<Range> selected = selection();
  // Expects c at or right of left_; a column further left has no place on the screen.
  const auto xOf = [&](int32_t c) {
    return static_cast<int>(grid_.starts[static_cast<size_t>(c)] -
                            grid_.starts[static_cast<size_t>(left_)]);
  };
  std::vector<GridSlot> slots;
  std::vector<size_t> filled;
  std::string line;
  for (int i = 0; i < body_; ++i) {
    const int32_t row = top_ + i;
    if (row >= shownCount()) break;
    // Under a sort or filter this is the row's number in the sheet, not its position on the
    // screen.
    const std::string number = std::to_string(sheetRowAt(row) + 1);
    // A gutter_ of 6 and the number 42 give three spaces, "42" and one space. The gutter must be
    // wider than the number, or the unsigned count of spaces wraps.
    screen_->put(1 + i, 0,
                 std::string(static_cast<size_t>(gutter_ - 1) - number.size(), ' ') + number + " ",
                 Style::Heading);
    const sc5host::ViewRow& cells = rows_[static_cast<size_t>(i)];
    // The buffers are reused between rows, so each slot is reset here, or a cell of the row above
    // would show through.
    slots.assign(static_cast<size_t>(ncolumns), GridSlot{});
    filled.clear();
    for (int32_t c = 0; c < ncolumns && c < static_cast<int32_t>(cells.size()); ++c) {
      const sc5host::ViewCell& cell = cells[static_cast<size_t>(c)];
      if (cell.kind == CellKind::Empty) continue;
      fillSlot(slots[static_cast<size_t>(c)], cell, dateBase, render,
               grid_.widths[static_cast<size_t>(c)],
               [&](const sc5host::ViewCell& text) { return shownText(text, dateBase); });
      filled.push_back(static_cast<size_t>(c));
    }
    line.clear();
    // The line is composed from the sheet's first column and cut to the window afterwards, hence
    // the offset of starts[left_] in the cut.
    composeRow(line, slots, filled, grid_);
    screen_->put(
        1 + i, gutter_,
        columnsOf(line, grid_.starts[static_cast<size_t>(left_)], static_cast<size_t>(available())),
        Style::Normal);
    // The selection, then the cursor over it.
    const auto paintCell = [&](int32_t c, Style style) {
      const int x = xOf(c);
      if (x >= available()) return;
      const int width =
          std::min<int>(static_cast<int>(grid_.widths[static_cast<size_t>(c)]), available() - x);
      screen_->paint(1 + i, gutter_ + x, width, style);
    };
    // The selection's top and bottom are compared with positions in the shown order, not with
    // sheet row numbers.
    if (selected && row >= selected->top && row <= selected->bottom)
      for (int32_t c = std::max(left_, selected->left); c <= selected->right && c < ncolumns; ++c)
        paintCell(c, Style::Selected);
    if (row == row_) paintCell(column_, Style::Cursor);
  }
}

void Viewer::drawSheetBar() {
  const int y = height_ - 2;
  screen_->put(y, 0, std::string(static_cast<size_t>(width_), ' '), Style::Bar);
  if (!view_) return;
  const int count = view_->sheetCount();
  const int current = view_->sheet();
  // Appended, not joined: GCC 12 at -O3 misreads a join of a literal (-Wrestrict).
  const auto nameOf = [](int s) {
    std::string name(1, ' ');
    name.append(sc5host::sheetName(s)).push_back(' ');
    return name;
  };
  // The sheets from `first` on, as many as fit, the current one among them.
  const auto fits = [&](int first) {
    // Starts at 3 when "<" and a space come first. With width_ 20, names 6 wide with their spaces
    // and current 2, first = 0 needs 1 + 21 + 3 = 25, while first = 1 needs 3 + 14 + 3 = 20 and
    // fits.
    int x = first > 0 ? 3 : 1;
    for (int s = first; s <= current; ++s) x += static_cast<int>(nameOf(s).size()) + 1;
    return x + 3 <= width_;
  };
  int first = 0;
  while (first < current && !fits(first)) ++first;
  int x = 1;
  if (first > 0) {
    screen_->put(y, x, "<", Style::Bar);
    x += 2;
  }
  for (int s = first; s < count; ++s) {
    const std::string name = nameOf(s);
    // The current sheet is put even where it does not fit; only a later one gives way to ">".
    if (x + static_cast<int>(name.size()) + 2 > width_ && s > current) {
      screen_->put(y, x, ">", Style::Bar);
      break;
    }
    screen_->put(y, x, name, s == current ? Style::Cursor : Style::Bar);
    x += static_cast<int>(name.size()) + 1;
  }
}

std::string Viewer::fileNote(bool shortened) const {
  if (!view_) return shortened ? "cannot be read" : "changed on disk, cannot be read: " + refused_;
  std::vector<std::string> notes;
  if (const int sheet = view_->truncatedSheet(); sheet >= 0)
    notes.push_back(shortened ? "truncated"
                              : "truncated inside sheet " + std::to_string(sheet + 1));
  if (!view_->readError().empty())
    notes.push_back(shortened ? "read error" : "read error: " + view_->readError());
  if (watch_->removed) notes.emplace_back(shortened ? "removed" : "removed from disk");
  if (changed_) notes.emplace_back(shortened ? "changed" : "changed on disk, read again");
  std::string text;
  for (const std::string& note : notes) text += (text.empty() ? "" : "; ") + note;
  return text;
}

// The reference points into rows_ or to a static empty cell, so it holds only until rows_ is next
// refilled. A row shorter than column_ also gives the empty cell.
const sc5host::ViewCell& Viewer::cursorCell() const {
  static const sc5host::ViewCell kEmpty;
  const int i = row_ - top_;
  if (i < 0 || i >= static_cast<int>(rows_.size())) return kEmpty;
  const sc5host::ViewRow& cells = rows_[static_cast<size_t>(i)];
  return column_ < static_cast<int32_t>(cells.size()) ? cells[static_cast<size_t>(column_)]
                                                      : kEmpty;
}

namespace {

StatusPart notePart(const std::string& full, const std::string& shortened) {
  if (full.empty()) return {};
  return {{"  [" + full + "]", "  [" + shortened + "]"}};
}

}  // namespace

// Builds five parts in fixed places, pushing an empty one where there is nothing to say, because
// steps names parts by index.
std::vector<StatusPart> Viewer::cellStatus(std::vector<size_t>& steps) {
  const CellWords words = describeCell(cursorCell(), view_->sheetStart().dateBase);
  std::vector<StatusPart> parts;
  parts.push_back({{sheetName() + "/" + std::to_string(view_->sheetCount()) + " " +
                    reference(sheetRowAt(row_), column_) + ": "}});
  parts.push_back({{words.what}});
  if (words.shown.empty())
    parts.push_back({});
  else
    parts.push_back({{" shown \"" + words.shown + "\"", " \"" + words.shown + "\"", ""}});
  if (words.format.empty())
    parts.push_back({});
  else
    parts.push_back({{", " + words.format, ", " + words.shortFormat, ""}});
  parts.push_back(notePart(fileNote(false), fileNote(true)));
  // An index occurs once for each shorter form its part can have: parts 2 and 3 have three forms,
  // so each comes twice.
  steps = {3, 2, 3, 2, 4};
  return parts;
}

std::vector<StatusPart> Viewer::rangeStatus(const Range& range, std::vector<size_t>& steps) {
  std::vector<StatusPart> parts;
  parts.push_back({{selectionName(range) + ": ", selectionName(range) + " "}});
  // totals_ belongs to the range in totalled_; for another range its figures would be wrong.
  if (totalled_ != range) {
    parts.push_back({{totalsStopped_ ? "totals stopped (Esc)" : "totalling\u2026"}});
  } else {
    const Totals& t = totals_;
    const int32_t dateBase = view_->sheetStart().dateBase;
    const auto count = [](int64_t n, const char* one, const char* many) {
      return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    parts.push_back(
        {{count(t.cells, "cell", "cells") + ", " + count(t.numbers, "number", "numbers"),
          count(t.numbers, "number", "numbers")}});
    // Guards the division for the mean; without numbers the parts stay empty and are padded below,
    // which keeps the file note at index 6.
    if (t.numbers > 0) {
      const double mean = t.sum.value() / static_cast<double>(t.numbers);
      parts.push_back({{", sum " + totalText(t, t.sum.value(), dateBase, true)}});
      parts.push_back({{", average " + totalText(t, mean, dateBase),
                        ", avg " + totalText(t, mean, dateBase), ""}});
      parts.push_back({{", min " + totalText(t, t.minimum, dateBase), ""}});
      parts.push_back({{", max " + totalText(t, t.maximum, dateBase), ""}});
    }
  }
  while (parts.size() < 6) parts.push_back({});
  parts.push_back(notePart(fileNote(false), fileNote(true)));
  steps = {3, 4, 5, 3, 1, 0, 6};
  return parts;
}

// A message outranks the selection, and the selection the cell. A missing view is handled first,
// since the other two branches dereference view_.
std::string Viewer::statusText() {
  std::vector<size_t> steps;
  std::vector<StatusPart> parts;
  if (!message_.empty() || !view_) {
    parts.push_back({{message_.empty() ? fileNote(false) : message_}});
    if (!message_.empty()) parts.push_back(notePart(fileNote(false), fileNote(true)));
    steps = {1};
  } else if (const std::optional<Range> range = selection()) {
    parts = rangeStatus(*range, steps);
  } else {
    parts = cellStatus(steps);
  }
  if (message_.empty() && view_) rowsStatus(parts, steps);
  return fitStatus(std::move(parts), steps, width_);
}

// The added spaces carry the status style to the right edge; status_ keeps the text without them.
void Viewer::drawStatus() {
  status_ = statusText();
  screen_->put(height_ - 1, 0, status_ + std::string(static_cast<size_t>(width_), ' '),
               Style::Status);
}

}  // namespace sc5view
