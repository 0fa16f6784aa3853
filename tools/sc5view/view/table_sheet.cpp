// Showing a sheet of the view's own: the loop that draws it and moves its
// cursor until a key ends it.
#include "table_sheet.h"

#include <algorithm>

#include "viewer.h"

namespace sc5view {

using sc5convert::columnsOf;
using sc5host::displayWidth;

namespace {

// A text in exactly `width` columns, cut or padded on the side its
// alignment leaves free.
std::string fitted(const std::string& text, size_t width, bool right) {
  const size_t shown = displayWidth(text);
  if (shown >= width) return columnsOf(text, 0, width);
  const std::string pad(width - shown, ' ');
  return right ? pad + text : text + pad;
}

}  // namespace

// Needs at least one column, and a text for each column in every row: the last column is ncolumns
// - 1 in unsigned arithmetic, and cells are indexed unchecked. The cursor lives in `t`, so the
// caller reads there which row an ending key was pressed on.
Key Viewer::showTable(TableSheet& t) {
  const size_t ncolumns = t.columns.size();
  std::vector<size_t> widths(ncolumns);
  // Widths are taken once over all rows, not just those on the screen, so columns keep their
  // widths while rows scroll. A heading of 5 and a longest text of 60 with `widest` 40 give 40.
  for (size_t c = 0; c < ncolumns; ++c) {
    size_t w = displayWidth(t.columns[c].heading);
    for (const auto& row : t.rows) w = std::max(w, displayWidth(row[c]));
    widths[c] = std::min(w, t.columns[c].widest);
  }
  size_t top = 0, left = 1;  // the first row shown, the first column shown after the frozen one
  std::string note;
  for (;;) {
    measure();
    const int body = std::max(1, height_ - 3);
    // The caller may set any starting row, and an empty table has none, so the cursor is brought
    // into range before it is used as an index.
    t.row = t.rows.empty() ? 0 : std::min(t.row, t.rows.size() - 1);
    t.column = std::min(t.column, ncolumns - 1);
    if (t.row < top) top = t.row;
    if (t.row >= top + static_cast<size_t>(body)) top = t.row - static_cast<size_t>(body) + 1;
    // The columns shown after the frozen one, the cursor's among them.
    const auto startOf = [&](size_t c) {
      // With widths 6, 10 and 8 and `left` 1, column 1 starts at 7 and column 2 at 7 + 11 = 18;
      // the one added is the gap between columns.
      size_t x = widths[0] + 1;
      for (size_t k = left; k < c; ++k) x += widths[k] + 1;
      return x;
    };
    if (t.column > 0 && t.column < left) left = t.column;
    // Stops at the cursor's column itself, so one too wide for the terminal still shows from its
    // start.
    while (t.column > left && startOf(t.column) + widths[t.column] > static_cast<size_t>(width_))
      ++left;
    std::vector<std::pair<size_t, size_t>> shown;  // column, x
    shown.emplace_back(0, 0);
    for (size_t c = left; c < ncolumns && startOf(c) < static_cast<size_t>(width_); ++c)
      shown.emplace_back(c, startOf(c));

    screen_->clear();
    screen_->put(0, 0, std::string(static_cast<size_t>(width_), ' '), Style::Heading);
    for (const auto& [c, x] : shown)
      screen_->put(0, static_cast<int>(x),
                   fitted(t.columns[c].heading, widths[c], t.columns[c].right),
                   c == t.column ? Style::Cursor : Style::Heading);
    for (int i = 0; i < body && top + static_cast<size_t>(i) < t.rows.size(); ++i) {
      const size_t r = top + static_cast<size_t>(i);
      for (const auto& [c, x] : shown) {
        const Style style = r == t.row && c == t.column ? Style::Cursor
                            : c == 0                    ? Style::Heading
                                                        : Style::Normal;
        screen_->put(1 + i, static_cast<int>(x),
                     fitted(t.rows[r][c], widths[c], t.columns[c].right), style);
      }
    }
    screen_->put(height_ - 2, 0, std::string(static_cast<size_t>(width_), ' '), Style::Bar);
    screen_->put(height_ - 2, 1, t.title, Style::Bar);
    std::string cell;
    if (!t.rows.empty())
      cell = t.columns[t.column].heading + " " + t.rows[t.row][0] +
             (t.column > 0 ? ": " + t.rows[t.row][t.column] : "");
    // The sheet's keys at the right while the cell's text leaves room.
    const size_t room = static_cast<size_t>(width_);
    status_ = " " + (note.empty() ? cell : note);
    const size_t hint = displayWidth(t.hint) + 1;
    // `hint` counts one blank column at the right edge: at width 80 a hint of 20 takes 21, so the
    // text is fitted to 59.
    if (displayWidth(status_) + 2 + hint <= room)
      status_ = fitted(status_, room - hint, false) + t.hint;
    else
      status_ = columnsOf(status_, 0, room);
    screen_->put(height_ - 1, 0, status_ + std::string(static_cast<size_t>(width_), ' '),
                 Style::Status);
    screen_->show();
    note.clear();

    const Key key = nextKey(-1);
    const size_t last = t.rows.empty() ? 0 : t.rows.size() - 1;
    const auto page = static_cast<size_t>(body);
    if (key == kEndOfInput) return key;
    // The three keys come back as one, so callers need to test kEscape alone.
    if (key == kEscape || key == 'q' || key == 'Q') return kEscape;
    // Looked up before the moves below, so a sheet can claim a moving key as an ending one.
    if (std::find(t.ends.begin(), t.ends.end(), key) != t.ends.end()) return key;
    switch (key) {
      // The table itself is measured afresh at each pass; the flag marks the rows of the grid
      // underneath as stale.
      case kResize: cached_ = false; break;
      case kUp: t.row -= std::min<size_t>(t.row, 1); break;
      case kDown: t.row = std::min(last, t.row + 1); break;
      case kPageUp:
        t.row -= std::min(t.row, page);
        // The top moves by the same page, so the cursor keeps its line on the screen except near
        // the ends.
        top -= std::min(top, page);
        break;
      case kPageDown:
        t.row = std::min(last, t.row + page);
        top += page;
        break;
      case kLeft: t.column -= std::min<size_t>(t.column, 1); break;
      case kRight: t.column = std::min(ncolumns - 1, t.column + 1); break;
      case kHome:
        t.column = 0;
        left = 1;
        break;
      case kEnd: t.column = ncolumns - 1; break;
      case kCtrlHome:
        t.row = 0;
        t.column = 0;
        left = 1;
        break;
      case kCtrlEnd: t.row = last; break;
      default: note = keyName(key) + " does nothing here"; break;
    }
    top = std::min(top, last);
  }
}

}  // namespace sc5view
