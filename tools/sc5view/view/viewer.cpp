// The view's loop and its commands: moving, selecting, sheets, finding;
// copying, saving and the column summary are in files of their own.
#include "viewer.h"

#include <sys/stat.h>

#include <algorithm>

#include "commands.h"
#include "host/cell_ref.h"
#include "host/extent.h"
#include "host/host_file.h"
#include "host/shown.h"

namespace sc5view {

using sc5convert::gridColumns;
using sc5host::columnHeading;
using sc5host::difference;
using sc5host::displayWidth;
using sc5host::Matcher;
using sc5host::Range;
using sc5host::reference;
using sc5host::SearchResult;
using sc5host::searchSheet;
using sc5host::Totals;

Viewer::Viewer(const sc5host::Module& module, ViewerOptions options)
    : module_(module), options_(std::move(options)), watch_(std::make_unique<FileWatch>()) {}

Viewer::~Viewer() = default;

// The new view and watch are built in locals and stored only once the file has opened, so a
// failure leaves the members as they were. Success also drops the totals, sort keys and filters,
// which were worked out from the earlier contents.
bool Viewer::open(std::string& error) {
  sc5host::Failure failure;
  auto input = sc5host::openInput(options_.path, failure);
  if (!input) {
    error = failure.message;
    return false;
  }
  // Taken now because `input` is moved into the view below.
  const int fd = input->fd;
  FileWatch watch;
  struct stat info {};
  // The descriptor is asked, not the path, so the watch describes the very file being read even if
  // the path has since been given to another. Standard input has no path to look at again and
  // stays unwatched.
  if (options_.path != "-" && input->fd >= 0 && fstat(input->fd, &info) == 0) {
    watch.watched = true;
    watch.take(info);
  }
  auto view = std::make_unique<sc5host::FileView>(module_, std::move(input), options_.encoding,
                                                  options_.positionsPerMark);
  if (!view->open(failure)) {
    error = failure.message;
    return false;
  }
  view_ = std::move(view);
  sourceFd_ = fd;
  *watch_ = watch;
  readingAhead_ = true;
  totalled_.reset();
  shown_ = {};
  cached_ = false;
  sheetChanged();
  return true;
}

// A change on disk counts even when the file was read again without trouble, since reopen sets
// `changed_` before it tries.
int Viewer::exitStatus() const {
  if (changed_ || watch_->removed || !view_) return 1;
  return view_->truncatedSheet() >= 0 || !view_->readError().empty() ? 1 : 0;
}

// ---- the loop

Key Viewer::nextKey(int milliseconds) {
  // A key caught while a long work looked for Esc runs before any newer one is read.
  if (pending_ != kNoKey) {
    const Key key = pending_;
    pending_ = kNoKey;
    return key;
  }
  return screen_->readKey(milliseconds);
}

int Viewer::run(Screen& screen) {
  // How often the file is looked at while nobody types.
  constexpr int kWatchMilliseconds = 250;
  screen_ = &screen;
  while (!quit_) {
    // The file is checked first because that can replace or drop `view_`; totals come before
    // drawing so that the same pass can show them.
    checkFile();
    if (view_ && selection() && totalled_ != selection()) computeTotals();
    draw();
    // While there is file left to read ahead, the keyboard is only glanced at and each idle pass
    // reads one more portion. Afterwards the wait of 250 ms also sets how often the file is
    // checked.
    const bool busy = view_ && readingAhead_ && options_.readAheadPositions > 0;
    const Key key = nextKey(busy ? 0 : kWatchMilliseconds);
    if (key == kEndOfInput) break;
    if (key == kNoKey) {
      idle();
      continue;
    }
    handle(key);
  }
  screen_ = nullptr;
  return exitStatus();
}

void Viewer::handle(Key key) {
  if (key == kResize) {
    cached_ = false;
    return;
  }
  message_.clear();
  const Command* command = commandFor(key);
  if (command == nullptr) {
    say(keyName(key) + " does nothing here: ? shows the keys");
    return;
  }
  // Actions such as changeSheet use `view_` without testing it, so after a failed reopening only
  // commands marked `withoutFile` may pass.
  if (!view_ && !command->withoutFile) {
    say(fileNote(false));
    return;
  }
  command->action(*this);
}

void Viewer::idle() {
  if (view_ && readingAhead_ && options_.readAheadPositions > 0)
    readingAhead_ = view_->readAhead(options_.readAheadPositions);
}

// True when the file changed (and was read again, or refused).
bool Viewer::checkFile() {
  FileWatch& w = *watch_;
  if (!w.watched) return false;
  struct stat info {};
  if (stat(options_.path.c_str(), &info) != 0) {
    w.removed = true;  // what was read stays shown: it is what the file held
    return false;
  }
  w.removed = false;
  // A file that went missing and came back the same is not read again; only a difference from the
  // details kept in the watch leads to reopen.
  if (w.same(info)) return false;
  reopen();
  return true;
}

void Viewer::reopen() {
  changed_ = true;
  // The sheet number is saved before the view goes, so that the user can be put back on the same
  // sheet.
  const int sheet = view_ ? view_->sheet() : 0;
  std::string error;
  view_.reset();
  rows_.clear();
  anchor_.reset();
  extending_ = false;
  if (!open(error)) {
    // Nothing of the old file is shown: it is not what the file holds now.
    refused_ = error;
    // The refused file's details are kept, so it is not tried again at every pass of the loop,
    // only when it changes once more.
    struct stat info {};
    if (stat(options_.path.c_str(), &info) == 0) watch_->take(info);
    watch_->watched = true;
    grid_ = {};
    return;
  }
  refused_.clear();
  // The new contents may have fewer sheets; then the first is shown. open has already laid out the
  // columns of the sheet it started on, so they are laid out again for this one.
  if (sheet > 0 && !view_->selectSheet(sheet)) view_->selectSheet(0);
  sheetChanged();
  say("The file changed on disk and was read again");
}

bool Viewer::progressDue(Clock::time_point shown) const {
  return options_.progressMilliseconds <= 0 ||
         Clock::now() - shown >= std::chrono::milliseconds(options_.progressMilliseconds);
}

// False means only that Esc came. Any other key goes to `pending_`, and while one is held no
// further key is taken, so it cannot be overwritten before nextKey hands it out.
bool Viewer::tellProgress(Clock::time_point& shown, const std::string& line) {
  if (!progressDue(shown)) return true;
  shown = Clock::now();
  status_ = fitStatus({{{line + " (Esc stops)"}}}, {}, width_);
  screen_->put(height_ - 1, 0, status_ + std::string(static_cast<size_t>(width_), ' '),
               Style::Status);
  screen_->show();
  // A key other than Esc is kept to run once the work is done.
  if (pending_ != kNoKey) return true;
  const Key key = screen_->pollKey();
  if (key == kEscape) return false;
  pending_ = key;
  return true;
}

// Each call returns a function with its own clock, started now, so work shorter than
// progressMilliseconds shows no line at all (unless that is 0). Rows count from 0 inside and from
// 1 in the line.
sc5host::FileView::Progress Viewer::progress(const std::string& what) {
  // Asked at every cell of a search: the line is made only when it is due.
  return [this, what, shown = Clock::now()](int32_t row) mutable {
    if (!progressDue(shown)) return true;
    return tellProgress(shown, what + ": row " + std::to_string(row + 1));
  };
}

// Nothing comes back on Esc or at the end of input, an empty text when Enter is pressed on an
// empty line. Keys come through nextKey, so one typed during earlier work becomes the first input
// here.
std::optional<std::string> Viewer::prompt(const std::string& label, const std::string& initial) {
  std::string text = initial;
  for (;;) {
    const std::string line = " " + label + text;
    screen_->put(height_ - 1, 0, line + std::string(static_cast<size_t>(width_), ' '),
                 Style::Status);
    screen_->cursorAt(height_ - 1, std::min(width_ - 1, static_cast<int>(displayWidth(line))));
    screen_->show();
    const Key key = nextKey(-1);
    if (key == kEnter) break;
    if (key == kEscape || key == kEndOfInput) {
      screen_->cursorAt(0, -1);
      return std::nullopt;
    }
    if (key == kResize) {
      cached_ = false;
      // The whole screen is drawn at the new size; the next pass puts the prompt back over the
      // status line.
      draw();
    } else if (key == kBackspace) {
      // A whole UTF-8 character.
      while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
      // The loop took the continuation bytes, this takes the lead byte: for C3 A9 the loop drops
      // A9 and this drops C3.
      if (!text.empty()) text.pop_back();
    } else if (key >= ' ' && key < 256 && key != kBackspace) {
      text += static_cast<char>(key);
    }
  }
  screen_->cursorAt(0, -1);
  return text;
}

// ---- geometry

void Viewer::measure() {
  height_ = screen_->height();
  width_ = screen_->width();
  // Three lines are kept for the headings, the sheet bar and the status line.
  body_ = std::max(1, height_ - 3);
  // Rows shown in another order than the file's may be any rows.
  const int lastRow = shown_.active() ? sc5host::kMaxRows : std::min(top_ + body_, shownCount());
  // Room for the largest row number and a blank: up to row 120 gives 4, row 1200 gives 5, and
  // 32768 gives 6.
  gutter_ = std::max<int>(4, static_cast<int>(std::to_string(lastRow).size()) + 1);
}

void Viewer::sheetChanged() {
  if (!view_) return;
  const sc5host::SheetStart& start = view_->sheetStart();
  // Only columns met so far in the reading are laid out, so this has to be called again when a
  // scan or search finds cells further right.
  const int32_t shown = std::max<int32_t>(1, view_->columnsSeen());
  grid_ = gridColumns(sc5host::shownWidths(start, 0, shown));
  cached_ = false;
}

// Brings the cursor back inside the sheet, then scrolls just enough to show it; moves may
// therefore leave `row_` and `column_` out of range.
void Viewer::follow() {
  measure();
  row_ = std::clamp(row_, 0, std::max(0, shownCount() - 1));
  column_ = std::clamp(column_, 0, std::max(0, columns() - 1));
  if (row_ < top_) top_ = row_;
  // With 20 lines, top 0 and the cursor at 25, the top becomes 6 and rows 6 to 25 show.
  if (row_ >= top_ + body_) top_ = row_ - body_ + 1;
  top_ = std::clamp(top_, 0, std::max(0, shownCount() - body_));
  left_ = std::clamp(left_, 0, std::max(0, columns() - 1));
  if (column_ < left_) left_ = column_;
  const auto end = [&](int32_t c) {
    return grid_.starts[static_cast<size_t>(c)] + grid_.widths[static_cast<size_t>(c)];
  };
  // Ends at the cursor's column at the latest, so a column wider than the screen is shown from its
  // left edge.
  while (left_ < column_ &&
         end(column_) - grid_.starts[static_cast<size_t>(left_)] > static_cast<size_t>(available()))
    ++left_;
  // The width of the row numbers depends on `top_`, which may have moved since the first
  // measuring.
  measure();
}

std::string Viewer::sheetName() const { return sc5host::sheetName(view_ ? view_->sheet() : 0); }

// ---- moving and selecting

std::optional<Range> Viewer::selection() const {
  // The anchor may lie on any side of the cursor: anchor (10, 3) and cursor (4, 5) give rows 4 to
  // 10, columns 3 to 5.
  if (!anchor_) return std::nullopt;
  const auto [r, c] = *anchor_;
  return Range{std::min(r, row_), std::min(c, column_), std::max(r, row_), std::max(c, column_)};
}

namespace {

// Before a move: a move that extends keeps (or sets) the anchor, any other
// ends the selection.
void startMove(std::optional<std::pair<int32_t, int32_t>>& anchor, bool extend, int32_t row,
               int32_t column) {
  if (!extend) {
    anchor.reset();
  } else if (!anchor) {
    anchor = {row, column};
  }
}

}  // namespace

void Viewer::move(int32_t rows, int32_t columns, bool extend) {
  // Must come before the cursor changes, since a new anchor is set where the cursor stands now.
  startMove(anchor_, extend || extending_, row_, column_);
  row_ += rows;
  column_ += columns;
}

void Viewer::page(int direction, bool extend) {
  startMove(anchor_, extend || extending_, row_, column_);
  row_ += direction * body_;
  // Scrolling by the same amount keeps the cursor on its line of the screen, where follow allows
  // it.
  top_ += direction * body_;
}

void Viewer::rowEdge(bool last) {
  startMove(anchor_, extending_, row_, column_);
  column_ = last ? columns() - 1 : 0;
}

void Viewer::sheetCorner(bool last) {
  startMove(anchor_, extending_, row_, column_);
  if (!last) {
    row_ = column_ = top_ = left_ = 0;
    return;
  }
  // The visitor ignores the cells: the scan is run only so that the view learns its last row and
  // column. It starts at the last row already seen, not at the top.
  const sc5host::FileView::Visitor none = [](const sc5host::Cell&) { return true; };
  const auto end = view_->scan(std::max(0, view_->rowsSeen() - 1), sc5host::kMaxRows, none,
                               progress("Reading to the sheet's end"));
  if (end == sc5host::FileView::ScanEnd::Interrupted) {
    say("Stopped reading to the sheet's end");
    return;
  }
  // Columns found by the scan must be in the grid before the cursor goes there, or follow would
  // pull it back to the old last column.
  sheetChanged();
  row_ = std::max(0, shown_.active() ? shownCount() - 1 : view_->rowsSeen() - 1);
  column_ = std::max(0, view_->lastColumnSeen());
}

void Viewer::anchor() {
  if (extending_) {
    dropSelection();
    return;
  }
  extending_ = true;
  anchor_ = {row_, column_};
  say("Selecting from " + reference(sheetRowAt(row_), column_) +
      ": move to extend, y copies, s saves");
}

void Viewer::dropSelection() {
  extending_ = false;
  anchor_.reset();
}

void Viewer::goTo() {
  const std::optional<std::string> text = prompt("Go to cell: ");
  if (!text || text->empty()) return;
  int32_t row = 0, column = 0;
  if (!sc5host::parseReference(*text, row, column)) {
    say("Not a cell: " + *text + " (a column A to IV and a row 1 to 32768, as B700)");
    return;
  }
  if (column >= columns()) {
    say(sheetName() + " has columns A to " + columnHeading(columns() - 1));
    return;
  }
  // The cursor counts positions in the shown list, not sheet rows: with rows 3, 8 and 9 shown, row
  // 9 is position 2. Without a sort or filter the two are equal, so the messages below concern an
  // active list only.
  const int32_t position = shown_.position(row);
  if (position < 0) {
    if (row >= shown_.sheetRows)
      say(reference(row, column) + " is past the last row of the sheet's cells (row " +
          std::to_string(shown_.sheetRows) + ")");
    else
      say(reference(row, column) + " is filtered out: X shows every row");
    return;
  }
  startMove(anchor_, extending_, row_, column_);
  row_ = position;
  column_ = column;
}

void Viewer::changeSheet(int by) {
  const int sheet = view_->sheet() + by;
  if (sheet < 0) {
    say(sheetName() + " is the first sheet");
    return;
  }
  if (sheet >= view_->sheetCount() || !view_->selectSheet(sheet)) {
    say(sheetName() + " is the last sheet");
    return;
  }
  // Cursor, selection, totals, sort and filters belong to the sheet left behind. The matcher
  // stays, so findAgain can go on with the same text here.
  row_ = column_ = top_ = left_ = 0;
  dropSelection();
  totalled_.reset();
  shown_ = {};
  sheetChanged();
}

void Viewer::find(bool inColumn) {
  const std::string label =
      inColumn ? "Find in column " + columnHeading(column_) + " (~ for a regular expression): "
               : "Find (~ for a regular expression): ";
  const std::optional<std::string> typed = prompt(label);
  if (!typed || typed->empty()) return;
  std::string error;
  std::optional<Matcher> matcher = Matcher::make(*typed, error);
  if (!matcher) {
    say(error);
    return;
  }
  // Replaced only once the new pattern is accepted, so a mistyped one leaves findAgain with the
  // previous search.
  matcher_ = std::move(matcher);
  // The column is fixed now, so findAgain keeps to it even after the cursor has moved to another.
  findColumn_ = inColumn ? std::optional<int32_t>(column_) : std::nullopt;
  runSearch(true);
}

void Viewer::findAgain(bool forward) {
  if (!matcher_) {
    say("Nothing to find yet: / finds a text");
    return;
  }
  runSearch(forward);
}

void Viewer::runSearch(bool forward) {
  const std::string what = "\"" + matcher_->typed() + "\"";
  // Over the rows shown, in the order shown, when that is not the file's.
  const SearchResult found = shown_.active()
                                 ? searchShown(forward)
                                 : searchSheet(*view_, *matcher_, row_, column_, forward,
                                               findColumn_, progress("Finding " + what));
  cached_ = false;  // the reading moved
  if (found.interrupted) {
    say("Stopped finding " + what);
    return;
  }
  if (found.tooCostly) {
    say(what + ": the pattern is too costly at " + reference(sheetRowAt(found.row), found.column));
    return;
  }
  const std::string where =
      findColumn_ ? "in column " + columnHeading(*findColumn_) : std::string("in ") + sheetName();
  if (!found.found) {
    say(what + " is not " + where);
    return;
  }
  // Reached only with a match: a search that was stopped, too costly or fruitless leaves the
  // cursor and the selection alone.
  startMove(anchor_, extending_, row_, column_);
  row_ = found.row;
  column_ = found.column;
  if (view_->columnsSeen() > columns()) sheetChanged();
  if (found.wrapped)
    say(std::string("Went on from the ") + (forward ? "top" : "end") + ": " + what + " at " +
        reference(sheetRowAt(row_), column_) + " " + where);
}

// The totals of the selection, once the keys that change it stop coming:
// only the cells of the difference when the selection grew on one side; a
// key typed meanwhile stops the reading and runs, Esc leaves the totals
// stopped until the selection changes.
void Viewer::computeTotals() {
  // Needs a selection; run tests for one before calling.
  const Range wanted = *selection();
  if (totalsStopped_ && stoppedAt_ == wanted) return;
  totalsStopped_ = false;
  // A waiting key puts the reading off entirely. The totals still differ from the selection, so
  // the next pass of run tries again after that key has run.
  if (pending_ == kNoKey) pending_ = screen_->pollKey();
  if (pending_ != kNoKey) return;
  Totals totals;
  Range read = wanted;
  // If rows 0 to 9 are totalled and 0 to 14 wanted, only 10 to 14 are read and added to a copy of
  // the old totals. Under a sort or filter the whole range is read.
  if (totalled_ && !shown_.active()) {
    if (const std::optional<Range> more = difference(*totalled_, wanted)) {
      totals = totals_;
      read = *more;
    }
  }
  sc5host::FileView::Progress told = progress("Totalling " + selectionName(wanted));
  bool escaped = false;
  const sc5host::FileView::Progress stopOnAnyKey = [&](int32_t row) {
    // Esc is told apart from other keys here: it alone sets `totalsStopped_`, which keeps this
    // range from being tried again, while after another key the totals are simply retried.
    if (!told(row)) escaped = true;
    return !escaped && pending_ == kNoKey;
  };
  if (!totalRange(read, totals, stopOnAnyKey)) {
    totalsStopped_ = escaped;
    stoppedAt_ = wanted;
    return;
  }
  // Stored only after a complete reading, so an interrupted one cannot leave partial sums in
  // `totals_`.
  totals_ = totals;
  totalled_ = wanted;
}

void Viewer::quit() { quit_ = true; }

}  // namespace sc5view
