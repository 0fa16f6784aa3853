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
using sc5host::rangeName;
using sc5host::shownText;
using sc5host::storedText;

namespace {

void appendField(std::string& out, const std::string& text) {
  for (const char c : text) out += static_cast<unsigned char>(c) < ' ' ? ' ' : c;
}

}  // namespace

CopyEnd rangeAsTsv(sc5host::FileView& view, const Range& range, bool stored, std::string& out,
                   const sc5host::FileView::Progress& progress) {
  out.clear();
  const int32_t dateBase = view.sheetStart().dateBase;
  const int32_t fields = range.right - range.left + 1;
  int32_t row = range.top;  // the line being written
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
  if (tooLarge) {
    out.clear();
    return CopyEnd::TooLarge;
  }
  if (end == sc5host::FileView::ScanEnd::Interrupted) {
    out.clear();
    return CopyEnd::Stopped;
  }
  if (!out.empty() || field > 0) endLine();
  return CopyEnd::Done;
}

bool writeClipboardFile(const std::string& path, const std::string& text, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

void Viewer::copy(bool stored) {
  std::string text;
  std::string what;
  if (const std::optional<Range> range = selection()) {
    switch (rangeAsTsv(*view_, *range, stored, text, progress("Copying " + rangeName(*range)))) {
      case CopyEnd::TooLarge:
        say(rangeName(*range) + " is too large to copy (over " +
            std::to_string(kLargestCopy >> 20) + " MB of text): s saves it to a file");
        return;
      case CopyEnd::Stopped: say("Stopped copying " + rangeName(*range)); return;
      case CopyEnd::Done: break;
    }
    what = rangeName(*range) + " as TSV" + (stored ? ", values as stored" : "");
    cached_ = false;  // the reading moved
  } else {
    const sc5host::ViewCell& cell = cursorCell();
    text = stored ? storedText(cell) : shownText(cell, view_->sheetStart().dateBase);
    what = "\"" + text + "\"";
  }
  screen_->setClipboard(text);
  if (!options_.clipboardFile.empty()) {
    std::string error;
    if (!writeClipboardFile(options_.clipboardFile, text, error)) {
      say("Copied " + what + " to the terminal, not to " + options_.clipboardFile + ": " + error);
      return;
    }
  }
  say("Copied " + what);
}

}  // namespace sc5view
