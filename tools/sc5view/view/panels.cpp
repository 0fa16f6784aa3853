// Panels over the grid: the help made from the command table, and the
// column summary.  A panel longer than the screen scrolls.
#include <algorithm>

#include "commands.h"
#include "host/column_summary.h"
#include "viewer.h"

namespace sc5view {

using sc5convert::columnsOf;
using sc5host::columnHeading;
using sc5host::ColumnStatistics;
using sc5host::displayWidth;
using sc5host::summarizeColumn;
using sc5host::summaryLines;

// Lays text out in a box over the grid and keeps it there until a key closes it. The help and the
// column summary both build their lines first and hand them to showPanel, which holds the key
// loop. The summary reads through the view, so it clears cached_ before the panel draws the sheet
// again.
std::vector<std::string> helpLines() {
  size_t widest = 0;
  for (const Command& command : commands()) widest = std::max(widest, keysOf(command).size());
  std::vector<std::string> lines{"sc5view: keys", ""};
  for (const Command& command : commands()) {
    std::string line = keysOf(command);
    line.resize(widest + 2, ' ');
    lines.push_back(line + command.help);
  }
  return lines;
}

void Viewer::help() { showPanel(helpLines()); }

void Viewer::showPanel(const std::vector<std::string>& lines) {
  const std::string closing = "Up and Down scroll; any other key goes back to the sheet";
  size_t first = 0;
  for (;;) {
    // The sheet is drawn again on each pass, so a box that moved or shrank after a resize leaves
    // nothing behind.
    draw();
    size_t widest = displayWidth(closing);
    for (const std::string& line : lines) widest = std::max(widest, displayWidth(line));
    const int boxWidth = std::min(width_, static_cast<int>(widest) + 4);
    // The box adds three rows to its lines: a blank one above, a blank one below and the closing
    // line. At height 24, 50 lines get room 20 and a box of 23.
    const int room = std::max(1, height_ - 4);  // lines inside the box
    const int shown = std::min(room, static_cast<int>(lines.size()));
    const int boxHeight = shown + 3;
    const int y0 = std::max(0, (height_ - boxHeight) / 2);
    const int x0 = std::max(0, (width_ - boxWidth) / 2);
    const std::string blank(static_cast<size_t>(boxWidth), ' ');
    for (int y = 0; y < boxHeight; ++y) screen_->put(y0 + y, x0, blank, Style::Panel);
    // After the terminal grows, fewer lines may remain from `first` than the box holds; the second
    // test stops at the last one.
    for (int i = 0; i < shown && first + static_cast<size_t>(i) < lines.size(); ++i)
      screen_->put(y0 + 1 + i, x0 + 2,
                   columnsOf(lines[first + static_cast<size_t>(i)], 0,
                             static_cast<size_t>(std::max(0, boxWidth - 4))),
                   Style::Panel);
    screen_->put(y0 + boxHeight - 1, x0 + 2,
                 columnsOf(closing, 0, static_cast<size_t>(std::max(0, boxWidth - 4))),
                 Style::Panel);
    screen_->show();
    const Key key = nextKey(-1);
    // The furthest `first` that still fills the box: 50 lines with room 20 give 30.
    const size_t last = lines.size() > static_cast<size_t>(room) ? lines.size() - room : 0;
    if (key == kResize) {
      cached_ = false;
    } else if (key == kDown || key == kPageDown) {
      first = std::min(last, first + (key == kDown ? 1 : static_cast<size_t>(room)));
    } else if (key == kUp || key == kPageUp) {
      // Taking away at most `first` keeps the unsigned value from wrapping below zero: Page Up
      // from 5 with room 20 lands on 0.
      first -= std::min(first, key == kUp ? size_t{1} : static_cast<size_t>(room));
    } else {
      return;
    }
  }
}

// A sort alone leaves no row out, so the row list is passed just when a filter is set. A stopped
// reading shows no partial summary.
void Viewer::summarize() {
  const int32_t column = column_;
  ColumnStatistics summary;
  // Of the rows shown, when a filter leaves some out.
  const bool done = summarizeColumn(*view_, column, summary,
                                    progress("Summing up column " + columnHeading(column)),
                                    shown_.filters.empty() ? nullptr : &shown_.order);
  cached_ = false;  // the reading moved
  if (!done) {
    say("Stopped the summary of column " + columnHeading(column));
    return;
  }
  showPanel(summaryLines(summary, sheetName(), view_->sheetStart().dateBase));
}

}  // namespace sc5view
