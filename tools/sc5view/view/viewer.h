// The interactive view: a sheet on a Screen as the spreadsheet showed it,
// moved around with the keys users know (the command table), on files of
// any size in flat memory (see FileView).  The loop reads a key, runs its
// command and draws; while nobody types it reads the rest of the file, so
// that a cut or unreadable file shows, and it watches the file, so that a
// file changed on disk is read again rather than shown stale.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/grid_row.h"
#include "file_watch.h"
#include "host/encoding.h"
#include "host/file_view.h"
#include "host/module.h"
#include "host/range_totals.h"
#include "host/search.h"
#include "screen.h"
#include "shown_rows.h"
#include "status_line.h"
#include "terminal_text.h"

namespace sc5view {

struct TableSheet;

struct ViewerOptions {
  std::string path;  // the file shown; "-" for standard input (never read again)
  sc5host::Encoding encoding = sc5host::Encoding::Cp437;
  std::string clipboardFile;  // a copy is also written here (SC5VIEW_CLIPBOARD)
  // How often a long reading shows its progress and looks for Esc (asked at
  // every mark, and at every cell of a search, Esc is answered within this
  // and one cell's match); 0: every time it is asked.
  int progressMilliseconds = 50;
  int32_t positionsPerMark = sc5host::FileView::kPositionsPerMark;
  // Grid positions read at a time while nobody types; 0: nothing is read ahead.
  int64_t readAheadPositions = 1 << 18;
};

class Viewer {
 public:
  Viewer(const sc5host::Module& module, ViewerOptions options);
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // Opens the file; false with `error` set.
  bool open(std::string& error);
  // Shows it on `screen` until q, or until the screen has no more keys;
  // the exit status: 1 when the file turned out cut, unreadable or
  // changed, else 0.
  int run(Screen& screen);
  int exitStatus() const;
  // What is wrong with the file, as the status line says it; empty when
  // nothing is.
  std::string fileNote(bool shortened) const;
  bool quitting() const { return quit_; }

  // ---- the commands' actions
  void move(int32_t rows, int32_t columns, bool extend);
  void page(int direction, bool extend);
  void rowEdge(bool last);
  void sheetCorner(bool last);
  void anchor();
  void dropSelection();
  void goTo();
  void changeSheet(int by);
  void find(bool inColumn);
  void findAgain(bool forward);
  void copy(bool stored);
  void save();
  void summarize();
  // Sheets of their own (frequency_sheet.cpp, statistics_sheet.cpp).
  void frequency();
  void statistics();
  void help();
  void quit();
  // sorting and filtering (row_view.cpp)
  void sortBy(bool descending, bool further);
  void fileOrder();
  void filterEqual();
  void filterMatch();
  void filterCompare();
  void dropFilters();
  // Keeps only the rows shown that meet `condition` as well, the cursor on
  // its row when that stays shown; false, said in the status line, when no
  // row shown meets it (nothing changes then) or Esc stopped the reading.
  bool addFilter(const sc5host::RowCondition& condition);

  // ---- the rows shown
  // The sheet rows shown, in the order shown; null when neither a sort nor
  // a filter is set: every row, in the file's order.
  const std::vector<int32_t>* shownOrder() const {
    return shown_.active() ? &shown_.order : nullptr;
  }
  // The same as a list, every row up to the sheet's last stored cell when
  // nothing is set (the sheet is then read to its end).
  std::vector<int32_t> rowsShown();
  // The sheet row at a position of the cursor (row()); -1 past the last.
  int32_t sheetRowAt(int32_t position) const { return shown_.sheetRow(position); }

  // ---- what the tests look at
  int32_t row() const { return row_; }
  int32_t column() const { return column_; }
  std::optional<sc5host::Range> selection() const;
  const std::string& message() const { return message_; }
  sc5host::FileView* file() { return view_.get(); }
  // The status line as drawn last.
  const std::string& statusLine() const { return status_; }

 private:
  // geometry
  void measure();
  int32_t columns() const { return static_cast<int32_t>(grid_.widths.size()); }
  int available() const { return std::max(1, width_ - gutter_); }
  void sheetChanged();
  void follow();
  // drawing (drawing.cpp)
  void draw();
  void fetch();
  void drawHeadings();
  void drawRows();
  void drawSheetBar();
  void drawStatus();
  std::string statusText();
  std::vector<StatusPart> cellStatus(std::vector<size_t>& steps);
  std::vector<StatusPart> rangeStatus(const sc5host::Range& range, std::vector<size_t>& steps);
  const sc5host::ViewCell& cursorCell() const;
  // work
  Key nextKey(int milliseconds);
  void handle(Key key);
  void idle();
  bool checkFile();
  void reopen();
  void computeTotals();
  using Clock = std::chrono::steady_clock;
  // Shows `line` in the status line, no more often than the options say
  // (`shown`: when it was last), and looks for Esc; false when it came.
  // True once progressMilliseconds have passed since `shown`.
  bool progressDue(Clock::time_point shown) const;
  bool tellProgress(Clock::time_point& shown, const std::string& line);
  sc5host::FileView::Progress progress(const std::string& what);
  std::optional<std::string> prompt(const std::string& label, const std::string& initial = {});
  void runSearch(bool forward);
  // the rows shown (row_view.cpp)
  int32_t shownCount() const { return shown_.count(); }
  void reorder(int32_t keepRow);
  std::vector<int32_t> rowsOf(const sc5host::Range& range) const;
  std::string selectionName(const sc5host::Range& range) const;
  void rowsStatus(std::vector<StatusPart>& parts, std::vector<size_t>& steps) const;
  bool totalRange(const sc5host::Range& range, sc5host::Totals& totals,
                  const sc5host::FileView::Progress& progress);
  sc5host::SearchResult searchShown(bool forward);
  // Every message names and texts of the file as a terminal may show them.
  void say(const std::string& message) { message_ = sc5host::terminalSafe(message); }
  void showPanel(const std::vector<std::string>& lines);
  // Shows `table` until Esc, q or one of its ending keys (table_sheet.cpp):
  // that key (Esc for q), or kEndOfInput.
  Key showTable(TableSheet& table);
  std::string sheetName() const;

  const sc5host::Module& module_;
  Screen* screen_ = nullptr;  // while it runs
  ViewerOptions options_;
  std::unique_ptr<FileWatch> watch_;
  std::unique_ptr<sc5host::FileView> view_;  // null once a changed file could not be read again
  std::string refused_;                      // why, then
  int sourceFd_ = -1;                        // the file read, open while it is shown
  bool changed_ = false;                     // the file changed under the view
  bool quit_ = false;
  bool readingAhead_ = true;
  Key pending_ = kNoKey;  // a key taken while looking for Esc, still to run

  // geometry and the rows on the screen
  int height_ = 0, width_ = 0, body_ = 1, gutter_ = 6;
  sc5convert::GridColumns grid_;
  std::vector<sc5host::ViewRow> rows_;
  bool cached_ = false;
  int cachedSheet_ = -1, cachedTop_ = -1, cachedCount_ = -1;

  // the cursor and the selection
  int32_t row_ = 0, column_ = 0, top_ = 0, left_ = 0;
  std::optional<std::pair<int32_t, int32_t>> anchor_;
  bool extending_ = false;  // v: moves extend the selection

  // the totals of the selection
  std::optional<sc5host::Range> totalled_;  // the range `totals_` holds, complete
  sc5host::Totals totals_;
  bool totalsStopped_ = false;  // Esc stopped the totals of `stoppedAt_`
  sc5host::Range stoppedAt_;

  // the rows shown: sort keys and filters
  ShownRows shown_;

  // finding
  std::optional<sc5host::Matcher> matcher_;
  std::optional<int32_t> findColumn_;

  std::string message_;
  std::string status_;
};

}  // namespace sc5view
