// HTML: one self-contained page per file, a section and a table per sheet
// with the column headings, widths and alignments, in a monospace face.
// Written to a file, a page that has grown past what a browser lays out in
// a few seconds ends with a link to a next page, where the sheet goes on.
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

void appendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
  }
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

  bool rendersCellText() const override { return true; }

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

  bool publish(std::string& error) override {
    if (!sync(error) || !output_->publish(error)) return false;
    for (const auto& next : more_)
      if (!next->publish(error)) return false;
    return true;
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
    const ShownColumns shown = shownColumns(sheet, options_.range, extent_);
    first_ = shown.first;
    widths_ = shownWidths(sheet, first_, shown.end);
    line_.clear();
    filled_ = 0;
    next_ = 0;
    row_ = 0;
    sheetName_ = "Sheet" + std::to_string(sheet.index + 1);
    turnPageIfFull();
    openTable("");
  }

  void cell(const sc5host::Cell& cell) override {
    while (cell.row > row_) endRow();
    const int32_t index = cell.column - first_;
    if (cell.kind == CellKind::Empty || index < 0 || index >= static_cast<int32_t>(widths_.size()))
      return;
    std::string_view text = textOf(cell, dateBase_);
    const char* align = cell.kind != CellKind::Text ? "r" : "l";
    if (cell.kind == CellKind::Text && cell.alignment == FxAlignRight) align = "r";
    if (cell.kind != CellKind::Text && cell.alignment == FxAlignLeft) align = "l";
    if (cell.alignment == FxAlignCentre) align = "c";
    if (cell.kind == CellKind::Text && cell.alignment == FxAlignRepeat && !text.empty()) {
      const size_t width = widths_[static_cast<size_t>(index)];
      repeated_.clear();
      while (displayWidth(repeated_) + displayWidth(text) <= width) repeated_ += text;
      if (!repeated_.empty()) text = repeated_;
    }
    const bool clipped = displayWidth(text) > widths_[static_cast<size_t>(index)];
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
    line_ += "<td class=\"";
    line_ += align;
    line_ += '"';
    if (clipped) {
      line_ += " title=\"";
      appendEscaped(line_, text);
      line_ += '"';
    }
    line_ += '>';
    appendEscaped(line_, text);
    line_ += "</td>";
    next_ = column + 1;
    ++filled_;
  }

  void sheetEnd() override {
    while (row_ < extent_.rows) endRow();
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
    if (!more_.empty() && !more_.back()->complete(error)) failure_ = {more_.back()->path(), error};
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
    if (row_ < extent_.rows) {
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
  std::string line_;      // the row's cells so far
  std::string repeated_;  // a repeated text's cell text
  size_t filled_ = 0;     // cells in line_
  size_t next_ = 0;       // the column after the row's last cell so far
  EmptyRows empty_;
};

}  // namespace

std::unique_ptr<FormatWriter> makeHtmlWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<HtmlWriter>(output, options);
}

}  // namespace sc5view
