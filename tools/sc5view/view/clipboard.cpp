// Copying: the text of a cell or a range, to the terminal's clipboard and
// to the clipboard file.
#include "clipboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/shown.h"
#include "viewer.h"

namespace sc5view {

using sc5host::Range;
using sc5host::shownText;
using sc5host::storedText;

namespace {

void appendField(std::string& out, const std::string& text) {
  // The cast keeps bytes from 0x80 up, such as those of UTF-8 text, from comparing as negative
  // where char is signed and so becoming spaces.
  for (const char c : text) out += static_cast<unsigned char>(c) < ' ' ? ' ' : c;
}

}  // namespace

// The scan is limited by rows only, so the visitor skips cells outside the columns. Empty rows
// before the first cell come out as lines of tabs, those after the last cell not at all: in a
// range of rows 10 to 20, cells in rows 11 and 12 give three lines.
CopyEnd rangeAsTsv(sc5host::FileView& view, const Range& range, bool stored, std::string& out,
                   const sc5host::FileView::Progress& progress) {
  out.clear();
  const int32_t dateBase = view.sheetStart().dateBase;
  const int32_t fields = range.right - range.left + 1;
  int32_t row = range.top;  // the line being written
  // Counts the tabs written, which is the index of the field now open. With columns 2 to 5, a
  // first cell in column 4 writes two tabs and endLine adds the third.
  int32_t field = 0;        // fields of it written
  bool tooLarge = false;
  // Cells come in row order; a line is ended, with its missing fields,
  // when a cell of a later row comes, and so is every empty line between.
  const auto endLine = [&] {
    for (; field < fields - 1; ++field) out += '\t';
    out += '\n';
    field = 0;
    ++row;
  };
  const sc5host::FileView::Visitor visit = [&](const sc5host::Cell& cell) {
    if (cell.column < range.left || cell.column > range.right) return true;
    while (cell.row > row) endLine();
    for (const int32_t index = cell.column - range.left; field < index; ++field) out += '\t';
    const sc5host::ViewCell shown = view.viewCell(cell);
    appendField(out, stored ? storedText(shown) : shownText(shown, dateBase));
    tooLarge = out.size() > kLargestCopy;
    return !tooLarge;
  };
  const sc5host::FileView::ScanEnd end = view.scan(range.top, range.bottom, visit, progress);
  // Tested before `end`, since in this case the visitor itself stopped the scan.
  if (tooLarge) {
    out.clear();
    return CopyEnd::TooLarge;
  }
  if (end == sc5host::FileView::ScanEnd::Interrupted) {
    out.clear();
    return CopyEnd::Stopped;
  }
  // No later cell comes to end the last line, so it is ended here. Without a cell in the range
  // `out` stays empty.
  if (!out.empty() || field > 0) endLine();
  return CopyEnd::Done;
}

CopyEnd rowsAsTsv(sc5host::FileView& view, std::span<const int32_t> rows, int32_t left,
                  int32_t right, bool stored, std::string& out,
                  const sc5host::FileView::Progress& progress) {
  out.clear();
  const int32_t dateBase = view.sheetStart().dateBase;
  const int32_t fields = right - left + 1;
  // Maps a sheet row to its line, so that cells can be placed whatever order the scan brings them
  // in. The visitor uses the index without testing for -1, and so relies on scanRows delivering
  // cells of `rows` only.
  std::vector<int32_t> lineOf(static_cast<size_t>(sc5host::kMaxRows), -1);
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i] >= 0 && rows[i] < sc5host::kMaxRows)
      lineOf[static_cast<size_t>(rows[i])] = static_cast<int32_t>(i);
  std::vector<std::string> lines(rows.size());
  std::vector<int32_t> written(rows.size(), 0);  // fields of each line begun
  int32_t last = -1;                             // the last line holding a cell
  size_t size = 0;
  bool tooLarge = false;
  const sc5host::FileView::Visitor visit = [&](const sc5host::Cell& cell) {
    if (cell.column < left || cell.column > right) return true;
    const int32_t i = lineOf[static_cast<size_t>(cell.row)];
    std::string& line = lines[static_cast<size_t>(i)];
    const size_t had = line.size();
    for (int32_t& field = written[static_cast<size_t>(i)]; field < cell.column - left; ++field)
      line += '\t';
    const sc5host::ViewCell shown = view.viewCell(cell);
    appendField(line, stored ? storedText(shown) : shownText(shown, dateBase));
    last = std::max(last, i);
    size += line.size() - had;
    // Rows times fields is the most that tabs and line ends can take: 1000 rows of 10 columns add
    // 10,000 bytes. Tabs already in `size` count twice, so the limit can be reached slightly
    // early.
    tooLarge = size + rows.size() * static_cast<size_t>(fields) > kLargestCopy;
    return !tooLarge;
  };
  const sc5host::FileView::ScanEnd end = view.scanRows(rows, visit, progress);
  if (tooLarge) return CopyEnd::TooLarge;
  if (end == sc5host::FileView::ScanEnd::Interrupted) return CopyEnd::Stopped;
  // Lines without a cell before `last` still get their tabs; when no cell was found, `last` is -1
  // and nothing is written.
  for (int32_t i = 0; i <= last; ++i) {
    out += lines[static_cast<size_t>(i)];
    for (int32_t field = written[static_cast<size_t>(i)]; field < fields - 1; ++field) out += '\t';
    out += '\n';
  }
  return CopyEnd::Done;
}

bool writeClipboardFile(const std::string& path, const std::string& text, std::string& error) {
  // Mode 0600 applies to a file created here; an existing one is emptied and keeps its
  // permissions.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    // A write may take fewer bytes than asked, so the loop goes on from `done`; one interrupted by
    // a signal is tried again.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Read before close, which can change errno.
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // A failed write may be reported only at close.
  if (::close(fd) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

void Viewer::copy(bool stored) {
  std::string text;
  std::string what;
  // A selection is copied as TSV, otherwise the cursor's cell alone. A copy that is too large or
  // stopped returns before the terminal's clipboard or the file is touched.
  if (const std::optional<Range> range = selection()) {
    const std::string name = selectionName(*range);
    const sc5host::FileView::Progress told = progress("Copying " + name);
    // The rows shown, in the order shown, when that is not the file's.
    const CopyEnd end = shown_.active() ? rowsAsTsv(*view_, rowsOf(*range), range->left,
                                                    range->right, stored, text, told)
                                        : rangeAsTsv(*view_, *range, stored, text, told);
    switch (end) {
      case CopyEnd::TooLarge:
        text.clear();
        say(name + " is too large to copy (over " + std::to_string(kLargestCopy >> 20) +
            " MB of text): s saves it to a file");
        return;
      case CopyEnd::Stopped: say("Stopped copying " + name); return;
      case CopyEnd::Done: break;
    }
    what = name + " as TSV" + (stored ? ", values as stored" : "");
    cached_ = false;  // the reading moved
  } else {
    const sc5host::ViewCell& cell = cursorCell();
    // A lone cell does not go through appendField, as there is no TSV line to keep whole.
    text = stored ? storedText(cell) : shownText(cell, view_->sheetStart().dateBase);
    what = "\"" + text + "\"";
  }
  screen_->setClipboard(text);
  if (!options_.clipboardFile.empty()) {
    std::string error;
    // The terminal has been given the text by now, so a failure here changes the message but does
    // not undo that copy.
    if (!writeClipboardFile(options_.clipboardFile, text, error)) {
      say("Copied " + what + " to the terminal, not to " + options_.clipboardFile + ": " + error);
      return;
    }
  }
  say("Copied " + what);
}

}  // namespace sc5view
