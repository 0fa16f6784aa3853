// The interactive view on ncurses: column headings and row numbers frozen,
// the sheet laid out as the grid lays it out, a sheet bar and a status
// line that describes the cell under the cursor.
#include "viewer.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "cell_ref.h"
#include "extent.h"
#include "file_view.h"
#include "grid_row.h"
#include "host_file.h"
#include "number_format.h"
#include "number_text.h"
#include "value_kind.h"
#include "writer.h"

// Last: its macros would rename names of the headers above.
#include <curses.h>

namespace sc5view {

namespace {

using sc5host::CellKind;

// Keys a terminal may send for Ctrl-Home and Ctrl-End, as codes of our own.
constexpr int kCtrlHome = KEY_MAX + 1;
constexpr int kCtrlEnd = KEY_MAX + 2;
constexpr int kEscape = 27;

enum Colour : short { kHeadings = 1, kCursor, kBar, kStatus };

const char* const kHelp[] = {
    "Arrows            move a cell",
    "Page Up/Down      move a screen",
    "Home / End        first / last column of the row",
    "Ctrl-Home         A1",
    "Ctrl-End          the last cell of the sheet",
    "g                 go to a cell (B700)",
    "Tab / Shift-Tab   next / previous sheet (also ] and [)",
    "/                 find a text, forward from the cursor",
    "n                 find it again",
    "?                 this help",
    "q                 quit",
};

struct Layout {
  int height = 0;
  int width = 0;
  int body = 1;    // rows of cells on the screen
  int gutter = 6;  // the row numbers' column
};

class Viewer {
 public:
  Viewer(FileView& view, bool colours) : view_(view), colours_(colours) {
    render_.fullPrecision = false;  // as a column shows it
  }

  int run() {
    sheetChanged();
    for (;;) {
      draw();
      const int key = getch();
      message_.clear();
      if (key == 'q' || key == 'Q') return 0;
      handle(key);
    }
  }

 private:
  // ---- geometry
  void measure() {
    getmaxyx(stdscr, layout_.height, layout_.width);
    layout_.body = std::max(1, layout_.height - 3);
    const int lastRow = std::min(top_ + layout_.body, kMaxRows);
    layout_.gutter = std::max<int>(4, static_cast<int>(std::to_string(lastRow).size()) + 1);
  }

  int columns() const { return static_cast<int>(columns_.widths.size()); }
  int available() const { return std::max(1, layout_.width - layout_.gutter); }

  void sheetChanged() {
    const sc5host::SheetStart& start = view_.sheetStart();
    const int32_t shown = std::max<int32_t>(1, view_.columnsSeen());
    columns_ = gridColumns(shownWidths(start, 0, shown));
    cached_ = false;
  }

  // Keeps the cursor on the screen.
  void follow() {
    measure();
    row_ = std::clamp(row_, 0, kMaxRows - 1);
    column_ = std::clamp(column_, 0, columns() - 1);
    if (row_ < top_) top_ = row_;
    if (row_ >= top_ + layout_.body) top_ = row_ - layout_.body + 1;
    top_ = std::clamp(top_, 0, std::max(0, kMaxRows - layout_.body));
    if (column_ < left_) left_ = column_;
    const auto end = [&](int c) {
      return columns_.starts[static_cast<size_t>(c)] + columns_.widths[static_cast<size_t>(c)];
    };
    while (left_ < column_ && end(column_) - columns_.starts[static_cast<size_t>(left_)] >
                                  static_cast<size_t>(available()))
      ++left_;
    measure();
  }

  // ---- drawing
  void fetch() {
    if (cached_ && cachedSheet_ == view_.sheet() && cachedTop_ == top_ &&
        cachedCount_ == layout_.body)
      return;
    view_.rows(top_, layout_.body, rows_);
    // A cell seen past the announced columns widens the sheet.
    if (view_.columnsSeen() > columns()) sheetChanged();
    cached_ = true;
    cachedSheet_ = view_.sheet();
    cachedTop_ = top_;
    cachedCount_ = layout_.body;
  }

  int32_t dateBase() const { return view_.sheetStart().dateBase; }

  std::string shownText(const ViewCell& cell) const {
    switch (cell.kind) {
      case CellKind::Empty: return {};
      case CellKind::Text: return cell.text;
      case CellKind::Number:
        return sc5host::renderNumber(cell.value, cell.display, dateBase(), render_);
      default: return sc5host::specialMarker(cell.kind, cell.value);
    }
  }

  // The part of a composed line from the first shown column on, as wide as
  // the screen has room for.
  std::string visible(const std::string& line) const {
    return columnsOf(line, columns_.starts[static_cast<size_t>(left_)],
                     static_cast<size_t>(available()));
  }

  void attribute(Colour colour, bool on) {
    const attr_t attr = colours_ ? COLOR_PAIR(colour) : (colour == kCursor ? A_REVERSE : A_BOLD);
    if (on)
      attron(attr);
    else
      attroff(attr);
  }

  void draw() {
    follow();
    fetch();
    erase();
    // Column headings, the cursor's highlighted.
    attribute(kHeadings, true);
    mvhline(0, 0, ' ', layout_.width);
    for (int c = left_; c < columns(); ++c) {
      const size_t x =
          columns_.starts[static_cast<size_t>(c)] - columns_.starts[static_cast<size_t>(left_)];
      if (x >= static_cast<size_t>(available())) break;
      const uint32_t width = columns_.widths[static_cast<size_t>(c)];
      const std::string heading = columnHeading(c);
      const size_t at = x + (width > heading.size() ? (width - heading.size()) / 2 : 0);
      if (c == column_) attribute(kCursor, true);
      mvaddnstr(0, layout_.gutter + static_cast<int>(at), heading.c_str(),
                std::max(0, available() - static_cast<int>(at)));
      if (c == column_) attribute(kCursor, false);
    }
    attribute(kHeadings, false);
    // The rows.
    const int32_t ncolumns = columns();
    for (int i = 0; i < layout_.body; ++i) {
      const int row = top_ + i;
      if (row >= kMaxRows) break;
      attribute(kHeadings, true);
      mvprintw(1 + i, 0, "%*d ", layout_.gutter - 1, row + 1);
      attribute(kHeadings, false);
      const ViewRow& cells = rows_[static_cast<size_t>(i)];
      std::vector<GridSlot> slots(static_cast<size_t>(ncolumns));
      std::vector<size_t> filled;
      for (int32_t c = 0; c < ncolumns && c < static_cast<int32_t>(cells.size()); ++c) {
        const ViewCell& cell = cells[static_cast<size_t>(c)];
        if (cell.kind == CellKind::Empty) continue;
        GridSlot& slot = slots[static_cast<size_t>(c)];
        slot.number = cell.kind != CellKind::Text;
        slot.alignment = cell.alignment;
        const size_t width = columns_.widths[static_cast<size_t>(c)];
        slot.text = cell.kind == CellKind::Number
                        ? sc5host::fitNumber(cell.value, cell.display, dateBase(), render_,
                                             width > 1 ? width - 1 : width)
                        : shownText(cell);
        filled.push_back(static_cast<size_t>(c));
      }
      std::string line;
      composeRow(line, slots, filled, columns_);
      mvaddstr(1 + i, layout_.gutter, visible(line).c_str());
      if (row == row_) {
        const size_t x = columns_.starts[static_cast<size_t>(column_)] -
                         columns_.starts[static_cast<size_t>(left_)];
        const int width =
            std::min<int>(static_cast<int>(columns_.widths[static_cast<size_t>(column_)]),
                          available() - static_cast<int>(x));
        mvchgat(1 + i, layout_.gutter + static_cast<int>(x), width, colours_ ? A_NORMAL : A_REVERSE,
                colours_ ? kCursor : 0, nullptr);
      }
    }
    drawSheetBar();
    drawStatus();
    refresh();
  }

  void drawSheetBar() {
    const int y = layout_.height - 2;
    attribute(kBar, true);
    mvhline(y, 0, ' ', layout_.width);
    int x = 1;
    for (int s = 0; s < view_.sheetsKnown(); ++s) {
      const std::string name = " Sheet" + std::to_string(s + 1) + " ";
      if (s == view_.sheet()) attribute(kCursor, true);
      mvaddnstr(y, x, name.c_str(), std::max(0, layout_.width - x));
      if (s == view_.sheet()) attribute(kCursor, false);
      x += static_cast<int>(name.size()) + 1;
    }
    if (!view_.allSheetsKnown()) mvaddnstr(y, x, " ... ", std::max(0, layout_.width - x));
    attribute(kBar, false);
  }

  std::string describe(const ViewCell& cell) const {
    const std::string where =
        sc5host::sheetName(view_.sheet()) + " " + reference(row_, column_) + ": ";
    const std::string kind = sc5host::valueKindName(sc5host::valueKind(cell.kind, cell.display));
    switch (cell.kind) {
      case CellKind::Empty: return where + kind;
      case CellKind::Text:
        return where + kind + " \"" + cell.text + "\", " + sc5host::alignmentName(cell.alignment);
      case CellKind::Number: {
        const sc5host::NumberFormat format = sc5host::numberFormat(cell.display);
        std::string display = sc5host::styleName(format.style);
        if (!sc5host::isDateOrTime(format) && format.style != sc5host::NumberStyle::General)
          display += " " + std::to_string(format.decimals) + " decimals" +
                     (format.thousands ? ", separators" : "");
        return where + kind + " " + sc5host::shortestNumber(cell.value) + " shown \"" +
               shownText(cell) + "\", " + display;
      }
      default: return where + kind + " " + shownText(cell);
    }
  }

  const ViewCell& cursorCell() {
    static const ViewCell kEmpty;
    const int i = row_ - top_;
    if (i < 0 || i >= static_cast<int>(rows_.size())) return kEmpty;
    const ViewRow& cells = rows_[static_cast<size_t>(i)];
    return column_ < static_cast<int>(cells.size()) ? cells[static_cast<size_t>(column_)] : kEmpty;
  }

  void drawStatus() {
    const int y = layout_.height - 1;
    attribute(kStatus, true);
    mvhline(y, 0, ' ', layout_.width);
    const std::string text = message_.empty() ? describe(cursorCell()) : message_;
    const std::string hint = "? help  q quit";
    const int room = layout_.width - static_cast<int>(hint.size()) - 2;
    mvaddnstr(y, 1, text.c_str(), std::max(0, room));
    if (room > static_cast<int>(text.size()))
      mvaddstr(y, layout_.width - static_cast<int>(hint.size()) - 1, hint.c_str());
    attribute(kStatus, false);
  }

  // ---- keys
  void handle(int key) {
    switch (key) {
      case KEY_UP: --row_; break;
      case KEY_DOWN: ++row_; break;
      case KEY_LEFT: --column_; break;
      case KEY_RIGHT: ++column_; break;
      case KEY_PPAGE:
        row_ -= layout_.body;
        top_ -= layout_.body;
        break;
      case KEY_NPAGE:
        row_ += layout_.body;
        top_ += layout_.body;
        break;
      case KEY_HOME: column_ = 0; break;
      case KEY_END: column_ = columns() - 1; break;
      case kCtrlHome: row_ = column_ = top_ = left_ = 0; break;
      case kCtrlEnd:
        view_.readToEnd();
        sheetChanged();
        row_ = std::max(0, view_.rowsSeen() - 1);
        column_ = std::max(0, view_.lastColumnSeen());
        break;
      case '\t':
      case ']': changeSheet(view_.sheet() + 1); break;
      case KEY_BTAB:
      case '[': changeSheet(view_.sheet() - 1); break;
      case 'g': goTo(); break;
      case '/': {
        const std::optional<std::string> needle = prompt("Find: ");
        if (needle && !needle->empty()) {
          needle_ = *needle;
          find();
        }
        break;
      }
      case 'n':
        if (needle_.empty())
          message_ = "Nothing to find yet: / finds a text";
        else
          find();
        break;
      case '?': help(); break;
      case KEY_RESIZE: cached_ = false; break;
      default: break;
    }
  }

  void changeSheet(int sheet) {
    if (sheet < 0) return;
    if (!view_.selectSheet(sheet)) {
      message_ = sc5host::sheetName(view_.sheet()) + " is the last sheet";
      return;
    }
    row_ = column_ = top_ = left_ = 0;
    sheetChanged();
  }

  void goTo() {
    const std::optional<std::string> text = prompt("Go to cell: ");
    if (!text || text->empty()) return;
    int32_t row = 0, column = 0;
    if (!sc5host::parseReference(*text, row, column)) {
      message_ = "Not a cell: " + *text + " (a column A to IV and a row 1 to 32768, as B700)";
      return;
    }
    if (column >= columns()) {
      message_ =
          sc5host::sheetName(view_.sheet()) + " has columns A to " + columnHeading(columns() - 1);
      return;
    }
    row_ = row;
    column_ = column;
  }

  void find() {
    using Clock = std::chrono::steady_clock;
    auto shown = Clock::now();
    bool stopped = false;
    const auto progress = [&](int32_t row) {
      if (Clock::now() - shown > std::chrono::milliseconds(100)) {
        shown = Clock::now();
        message_ = "Finding \"" + needle_ + "\": row " + std::to_string(row + 1) + " (Esc stops)";
        drawStatus();
        refresh();
        nodelay(stdscr, TRUE);
        const int key = getch();
        nodelay(stdscr, FALSE);
        if (key == kEscape) stopped = true;
      }
      return !stopped;
    };
    int32_t row = 0, column = 0;
    const auto text = [this](const ViewCell& cell) { return shownText(cell); };
    if (view_.find(needle_, row_, column_, text, progress, row, column)) {
      row_ = row;
      column_ = column;
      if (view_.columnsSeen() > columns()) sheetChanged();
      message_.clear();
    } else {
      message_ = stopped ? "Stopped finding \"" + needle_ + "\""
                         : "\"" + needle_ + "\" is not found after " + reference(row_, column_);
    }
    cached_ = false;  // the reading moved
  }

  // A line typed in the status line; nothing when Esc cancels it.
  std::optional<std::string> prompt(const std::string& label) {
    std::string text;
    curs_set(1);
    for (;;) {
      const int y = layout_.height - 1;
      attribute(kStatus, true);
      mvhline(y, 0, ' ', layout_.width);
      mvaddnstr(y, 1, (label + text).c_str(), std::max(0, layout_.width - 2));
      attribute(kStatus, false);
      refresh();
      const int key = getch();
      if (key == '\n' || key == '\r' || key == KEY_ENTER) break;
      if (key == kEscape) {
        curs_set(0);
        return std::nullopt;
      }
      if (key == KEY_BACKSPACE || key == 127 || key == 8) {
        if (!text.empty()) text.pop_back();
      } else if (key >= 32 && key < 127) {
        text += static_cast<char>(key);
      }
    }
    curs_set(0);
    return text;
  }

  void help() {
    erase();
    mvaddstr(0, 1, "sc5view: keys");
    int y = 2;
    for (const char* line : kHelp) mvaddnstr(y++, 3, line, std::max(0, layout_.width - 4));
    mvaddstr(y + 1, 1, "Press any key to go back to the sheet.");
    refresh();
    getch();
  }

  FileView& view_;
  bool colours_;
  sc5host::RenderOptions render_;
  Layout layout_;
  GridColumns columns_;
  std::vector<ViewRow> rows_;
  bool cached_ = false;
  int cachedSheet_ = -1, cachedTop_ = -1, cachedCount_ = -1;
  int row_ = 0, column_ = 0, top_ = 0, left_ = 0;
  std::string message_, needle_;
};

// The terminal's own codes for Ctrl-Home and Ctrl-End, and the xterm ones.
void defineKeys() {
  for (const auto& [capability, code] :
       {std::pair{"kHOM5", kCtrlHome}, std::pair{"kEND5", kCtrlEnd}}) {
    const char* sequence = tigetstr(capability);
    if (sequence != nullptr && sequence != reinterpret_cast<char*>(-1)) define_key(sequence, code);
  }
  define_key("\033[1;5H", kCtrlHome);
  define_key("\033[1;5F", kCtrlEnd);
  define_key("\033[7^", kCtrlHome);  // rxvt
  define_key("\033[8^", kCtrlEnd);
}

}  // namespace

int runViewer(const sc5host::Module& module, const std::string& input, const ViewOptions& options) {
  const std::string name = input == "-" ? "(standard input)" : input;
  sc5host::Failure error;
  auto file = sc5host::openInput(input, error);
  if (!file) {
    std::fprintf(stderr, "sc5view: %s: %s\n", name.c_str(), error.message.c_str());
    return 1;
  }
  FileView view(module, std::move(file), options.encoding);
  if (!view.open(error)) {
    std::fprintf(stderr, "sc5view: %s: %s\n", name.c_str(), error.message.c_str());
    return 1;
  }
  // Keys come from the terminal even when the file is read from standard input.
  std::setlocale(LC_ALL, "");
  std::FILE* keys = std::fopen("/dev/tty", "r");
  SCREEN* screen = newterm(nullptr, stdout, keys != nullptr ? keys : stdin);
  if (screen == nullptr) {
    std::fprintf(stderr, "sc5view: cannot use this terminal (TERM=%s)\n",
                 std::getenv("TERM") != nullptr ? std::getenv("TERM") : "");
    if (keys != nullptr) std::fclose(keys);
    return 1;
  }
  set_term(screen);
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  defineKeys();
  const char* noColour = std::getenv("NO_COLOR");
  const bool colours = options.colour && has_colors() && (noColour == nullptr || *noColour == '\0');
  if (colours) {
    start_color();
    use_default_colors();
    init_pair(kHeadings, COLOR_BLACK, COLOR_CYAN);
    init_pair(kCursor, COLOR_BLACK, COLOR_YELLOW);
    init_pair(kBar, COLOR_WHITE, COLOR_BLUE);
    init_pair(kStatus, COLOR_BLACK, COLOR_WHITE);
  }
  Viewer viewer(view, colours);
  const int status = viewer.run();
  endwin();
  delscreen(screen);
  if (keys != nullptr) std::fclose(keys);
  return status;
}

}  // namespace sc5view
