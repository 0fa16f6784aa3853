// HTML: one self-contained page per file, a section and a table per sheet
// with the column headings, widths and alignments, in a monospace face.
// Written to a file, a page that has grown past what a browser lays out in
// a few seconds ends with a link to a next page, where the sheet goes on.
#include <array>
#include <charconv>
#include <filesystem>
#include <vector>

#include "empty_rows.h"
#include "writer.h"

namespace sc5view {

namespace {

using sc5host::CellKind;

constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "table{border-collapse:collapse;table-layout:fixed;font:14px "
    "ui-monospace,Menlo,Consolas,monospace}"
    "th,td{border:1px solid #ccc;padding:1px 4px;white-space:pre;overflow:hidden;"
    "text-overflow:clip}"
    "th{background:#f0f0f0;font-weight:normal;color:#555}"
    // The column headings and the row numbers stay in view while the sheet scrolls.
    "thead th{position:sticky;top:0;z-index:2}tbody th{position:sticky;left:0;z-index:1}"
    "td.l{text-align:left}td.r{text-align:right}td.c{text-align:center}"
    "td.gap{color:#888;font-style:italic}";

// The bytes a text in HTML is not written as: the markup's own and the
// control characters.
constexpr auto kReplaced = [] {
  std::array<bool, 256> replaced{};
  for (int byte = 0; byte < 0x20; ++byte) replaced[static_cast<size_t>(byte)] = true;
  replaced['&'] = replaced['<'] = replaced['>'] = replaced['"'] = true;
  return replaced;
}();

// The text with its markup characters as references and its control
// characters as '?', its runs of other bytes appended whole.
void appendEscaped(std::string& out, std::string_view text) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!kReplaced[static_cast<unsigned char>(c)]) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += '?';
    }
  }
  out.append(text.data() + run, text.size() - run);
}

std::string escaped(std::string_view text) {
  std::string out;
  appendEscaped(out, text);
  return out;
}

void appendNumber(std::string& out, uint64_t number) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// A link's target: the file name with every byte but the unreserved ones
// percent-encoded.
std::string href(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : std::filesystem::path(path).filename().string()) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// Table cells (stored cells and row headings) a page holds before the next
// page begins: about 1.5 MB, which a browser shows in a second or two.
constexpr uint64_t kCellsPerPage = 50000;

// Characters of the row-number column.
constexpr uint32_t kRowNumberWidth = 5;

// The CSS width of `columns` columns of `characters` characters in all,
// each with 8px of padding and 1px of border.
std::string columnWidth(uint64_t characters, size_t columns) {
  return "calc(" + std::to_string(characters) + "ch + " + std::to_string(9 * columns) + "px)";
}

class HtmlWriter : public FormatWriter {
 public:
  using FormatWriter::FormatWriter;

  bool rendersCells() const override { return true; }

  void beginFile(const std::string& name) override {
    name_ = escaped(sc5host::validUtf8(name));
    writePageHead();
  }

  void endFile() override { page().write("</body></html>\n"); }

  bool finish(std::string& error) override {
    return output_->complete(error) && (more_.empty() || more_.back()->complete(error));
  }

  bool sync(std::string& error) override {
    if (!output_->sync(error)) return false;
    for (const auto& next : more_)
      if (!next->sync(error)) return false;
    return true;
  }

  std::vector<Output*> files() override {
    std::vector<Output*> all{output_};
    for (const auto& next : more_) all.push_back(next.get());
    return all;
  }

  WriteFailure failure() const override {
    if (!failure_.reason.empty()) return failure_;
    if (!output_->failure().empty()) return {output_->path(), output_->failure()};
    for (const auto& next : more_)
      if (!next->failure().empty()) return {next->path(), next->failure()};
    return {};
  }

  void sheetStart(const sc5host::SheetStart& sheet) override {
    dateBase_ = sheet.dateBase;
    // Unmeasured, the columns the sheet announces; a stored cell past them
    // proves the layout short (needsMeasuring).
    const ShownColumns shown =
        shownColumns(sheet, options_.range, measured_ ? extent_ : SheetExtent{});
    first_ = shown.first;
    widths_ = shownWidths(sheet, first_, shown.end);
    line_.clear();
    filled_ = 0;
    next_ = 0;
    row_ = 0;
    sheetName_ = sc5host::sheetName(sheet.index);
    turnPageIfFull();
    openTable("");
  }

  bool writesInOnePass() const override { return !output_->direct(); }
  bool needsMeasuring() const override { return short_; }

  void cell(const sc5host::Cell& cell) override {
    while (cell.row > row_) endRow();
    const int32_t index = cell.column - first_;
    if (cell.kind == CellKind::Empty || index < 0) return;
    if (index >= static_cast<int32_t>(widths_.size())) {
      if (!measured_) short_ = true;
      return;
    }
    const std::string_view td = rendered(cell, dateBase_);
    // The cells come in column order: each stretch of empty ones before
    // this one is one spanning cell.
    const auto column = static_cast<size_t>(index);
    if (column > next_ + 1) {
      line_ += "<td colspan=\"";
      appendNumber(line_, column - next_);
      line_ += "\"></td>";
    } else if (column == next_ + 1) {
      line_ += "<td></td>";
    }
    line_ += td;
    next_ = column + 1;
    ++filled_;
  }

  // A stored cell of the shown columns as its table cell: its alignment, a
  // repeated text as often as it fits, a text wider than its column
  // clipped with the whole of it as the title, and a number wider than its
  // column shown as the grid shows it (shortened, or # where even that does
  // not fit) with its whole text as the title: a clipped number would read
  // as another number.  Made in `out` itself (the text first, the markup
  // after it, then moved down over it), so that it costs no allocation
  // once `out` has grown, but for a number that is shortened.
  void renderCell(std::string& out, const sc5host::Cell& cell, int32_t dateBase) const override {
    const int32_t index = cell.column - first_;
    if (cell.kind == CellKind::Empty || index < 0 || index >= static_cast<int32_t>(widths_.size()))
      return;
    const size_t width = widths_[static_cast<size_t>(index)];
    const size_t start = out.size();
    appendCellText(out, cell, dateBase, options_);
    std::string whole;  // a shortened number's text
    if (cell.kind == CellKind::Number &&
        displayWidth(std::string_view(out).substr(start)) > width) {
      whole.assign(out, start);
      out.resize(start);
      out += sc5host::fitNumber(cell.value, cell.display, dateBase, options_.render, width);
    }
    const size_t once = out.size() - start;
    if (cell.kind == CellKind::Text && cell.alignment == FxAlignRepeat && once > 0) {
      const size_t shown = displayWidth(std::string_view(out).substr(start, once));
      const size_t times = shown > 0 ? width / shown : 1;
      out.reserve(start + once * std::max<size_t>(times, 1));
      for (size_t i = 1; i < times; ++i) out.append(out.data() + start, once);
    }
    const size_t size = out.size() - start;
    const char* align = cell.kind != CellKind::Text ? "r" : "l";
    if (cell.kind == CellKind::Text && cell.alignment == FxAlignRight) align = "r";
    if (cell.kind != CellKind::Text && cell.alignment == FxAlignLeft) align = "l";
    if (cell.alignment == FxAlignCentre) align = "c";
    // Room for the markup, the text escaped and its title escaped (six
    // bytes at most for one), so that the view of the text stays where it is.
    out.reserve(out.size() + 6 * size + 6 * std::max(size, whole.size()) + 40);
    const std::string_view text(out.data() + start, size);
    const bool clipped = displayWidth(text) > width;
    out += "<td class=\"";
    out += align;
    out += '"';
    if (clipped || !whole.empty()) {
      out += " title=\"";
      appendEscaped(out, whole.empty() ? text : std::string_view(whole));
      out += '"';
    }
    out += '>';
    appendEscaped(out, text);
    out += "</td>";
    out.erase(start, size);
  }

  void sheetEnd() override {
    // The rows up to the last stored cell, the last of them that
    // cell's: unmeasured, the row in hand when it holds cells.
    if (measured_) {
      while (row_ < extent_.rows) endRow();
    } else if (filled_ > 0) {
      endRow();
    }
    flushEmptyRows();
    closeTable();
    sheetName_.clear();
  }

 private:
  Output& page() { return more_.empty() ? *output_ : *more_.back(); }

  void writePageHead() {
    const std::string title =
        pageNumber_ == 1 ? name_ : name_ + " (page " + std::to_string(pageNumber_) + ")";
    page().write("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
                 title + "</title><style>" + kStyle + "</style></head>\n<body><h1>" + title +
                 "</h1>\n");
    if (pageNumber_ > 1)
      page().write("<nav><a href=\"" + href(pagePath(pageNumber_ - 1)) +
                   "\">previous page</a></nav>\n");
  }

  std::string pagePath(int number) const {
    return number == 1 ? output_->path() : options_.pages.path(number);
  }

  // The open sheet's section and table with its widths and headings; a
  // sheet going on from the previous page says so.
  void openTable(const std::string& note) {
    // A fixed layout with the table's own width, so that each column keeps
    // the file's width in characters (plus its padding and border) whatever
    // its texts; a wider text is clipped and has its whole value as a title.
    uint64_t characters = kRowNumberWidth;
    for (const uint32_t w : widths_) characters += w;
    Output& out = page();
    out.write("<section><h2>" + sheetName_ + note +
              "</h2>\n<table style=\"width:" + columnWidth(characters, widths_.size() + 1) +
              "\"><colgroup><col style=\"width:" + columnWidth(kRowNumberWidth, 1) + "\">");
    for (const uint32_t w : widths_) out.write("<col style=\"width:" + columnWidth(w, 1) + "\">");
    out.write("</colgroup>\n<thead><tr><th></th>");
    for (size_t i = 0; i < widths_.size(); ++i)
      out.write("<th>" + columnHeading(first_ + static_cast<int32_t>(i)) + "</th>");
    out.write("</tr></thead>\n<tbody>\n");
  }

  void closeTable() { page().write("</tbody></table></section>\n"); }

  void writeRow(const std::string& line, size_t cells) {
    page().write(line);
    onPage_ += cells;
  }

  // Past a page's worth of cells, ends the page with a link to the next
  // and goes on there; a page that cannot be opened leaves everything on
  // this one, and the failure is reported with the output's.
  void turnPageIfFull() {
    if (onPage_ < kCellsPerPage || !options_.pages.open || !failure_.reason.empty()) return;
    const std::string path = options_.pages.path(pageNumber_ + 1);
    std::string error;
    std::unique_ptr<Output> next = options_.pages.open(path, error);
    if (!next) {
      failure_ = {path, error};
      return;
    }
    if (!sheetName_.empty()) closeTable();
    page().write("<nav><a href=\"" + href(path) + "\">next page</a></nav>\n</body></html>\n");
    // A page left behind is synced and closed now, so that the pages of a
    // large output hold no files open.
    if (!more_.empty() && !(more_.back()->complete(error) && more_.back()->sync(error)))
      failure_ = {more_.back()->path(), error};
    more_.push_back(std::move(next));
    ++pageNumber_;
    onPage_ = 0;
    writePageHead();
    if (!sheetName_.empty()) openTable(" (continued)");
  }

  void flushEmptyRows() {
    empty_.flush(
        [this](int32_t row) { writeRow("<tr><th>" + std::to_string(row + 1) + "</th></tr>\n", 1); },
        [this](const std::string& marker) {
          writeRow("<tr><th></th><td class=\"gap\" colspan=\"" + std::to_string(widths_.size()) +
                       "\">" + marker + "</td></tr>\n",
                   2);
        });
  }

  // A row: its heading and its filled cells; nothing after the last.
  void endRow() {
    if (!measured_ || row_ < extent_.rows) {
      if (filled_ == 0) {
        empty_.add(row_);
      } else {
        turnPageIfFull();
        flushEmptyRows();
        Output& out = page();
        char heading[32];
        const auto end = std::to_chars(heading, heading + sizeof heading, row_ + 1).ptr;
        out.write("<tr><th>");
        out.write(std::string_view(heading, static_cast<size_t>(end - heading)));
        out.write("</th>");
        out.write(line_);
        out.write("</tr>\n");
        onPage_ += filled_ + 1;
      }
    }
    line_.clear();
    filled_ = 0;
    next_ = 0;
    ++row_;
  }

  std::string name_;       // the input's name, escaped
  std::string sheetName_;  // the open sheet's heading; empty between sheets
  int pageNumber_ = 1;
  uint64_t onPage_ = 0;                        // table cells on this page
  std::vector<std::unique_ptr<Output>> more_;  // pages after the first
  WriteFailure failure_;                       // a further page that could not be opened
  int32_t dateBase_ = 0;
  int32_t first_ = 0;
  int32_t row_ = 0;
  std::vector<uint32_t> widths_;
  std::string line_;   // the row's cells so far
  size_t filled_ = 0;  // cells in line_
  size_t next_ = 0;    // the column after the row's last cell so far
  EmptyRows empty_;
  bool short_ = false;  // a sheet written unmeasured held a cell past its columns
};

}  // namespace

std::unique_ptr<FormatWriter> makeHtmlWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<HtmlWriter>(output, options);
}

}  // namespace sc5view
