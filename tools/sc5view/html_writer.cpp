// HTML: one self-contained page per file, a section and a table per sheet
// with the column headings, widths and alignments, in a monospace face.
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

std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
  }
  return out;
}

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

  void beginFile(const std::string& name) override {
    output_->write("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
                   escaped(sc5host::validUtf8(name)) + "</title><style>" + kStyle +
                   "</style></head>\n<body><h1>" + escaped(sc5host::validUtf8(name)) + "</h1>\n");
  }

  void endFile() override { output_->write("</body></html>\n"); }

  void sheetStart(const sc5host::SheetStart& sheet) override {
    dateBase_ = sheet.dateBase;
    const ShownColumns shown = shownColumns(sheet, options_.range, extent_);
    first_ = shown.first;
    widths_ = shownWidths(sheet, first_, shown.end);
    cells_.assign(widths_.size(), {});
    filled_.clear();
    row_ = 0;
    const std::string name = "Sheet" + std::to_string(sheet.index + 1);
    // A fixed layout with the table's own width, so that each column keeps
    // the file's width in characters (plus its padding and border) whatever
    // its texts; a wider text is clipped and has its whole value as a title.
    uint64_t characters = kRowNumberWidth;
    for (const uint32_t w : widths_) characters += w;
    output_->write("<section><h2>" + name +
                   "</h2>\n<table style=\"width:" + columnWidth(characters, widths_.size() + 1) +
                   "\"><colgroup><col style=\"width:" + columnWidth(kRowNumberWidth, 1) + "\">");
    for (const uint32_t w : widths_)
      output_->write("<col style=\"width:" + columnWidth(w, 1) + "\">");
    output_->write("</colgroup>\n<thead><tr><th></th>");
    for (size_t i = 0; i < widths_.size(); ++i)
      output_->write("<th>" + columnHeading(first_ + static_cast<int32_t>(i)) + "</th>");
    output_->write("</tr></thead>\n<tbody>\n");
  }

  void cell(const sc5host::Cell& cell) override {
    while (cell.row > row_) endRow();
    const int32_t index = cell.column - first_;
    if (cell.kind == CellKind::Empty || index < 0 || index >= static_cast<int32_t>(cells_.size()))
      return;
    std::string text = cellText(cell, dateBase_, options_);
    const char* align = cell.kind != CellKind::Text ? "r" : "l";
    if (cell.kind == CellKind::Text && cell.alignment == FxAlignRight) align = "r";
    if (cell.kind != CellKind::Text && cell.alignment == FxAlignLeft) align = "l";
    if (cell.alignment == FxAlignCentre) align = "c";
    if (cell.kind == CellKind::Text && cell.alignment == FxAlignRepeat && !text.empty()) {
      const size_t width = widths_[static_cast<size_t>(index)];
      std::string repeated;
      while (displayWidth(repeated) + displayWidth(text) <= width) repeated += text;
      text = repeated.empty() ? text : repeated;
    }
    const bool clipped = displayWidth(text) > widths_[static_cast<size_t>(index)];
    cells_[static_cast<size_t>(index)] =
        "<td class=\"" + std::string(align) + "\"" +
        (clipped ? " title=\"" + escaped(text) + "\"" : std::string()) + ">" + escaped(text) +
        "</td>";
    filled_.push_back(static_cast<size_t>(index));
  }

  void sheetEnd() override {
    while (row_ < extent_.rows) endRow();
    flushEmptyRows();
    output_->write("</tbody></table></section>\n");
  }

 private:
  void flushEmptyRows() {
    empty_.flush(
        [this](int32_t row) {
          output_->write("<tr><th>" + std::to_string(row + 1) + "</th></tr>\n");
        },
        [this](const std::string& marker) {
          output_->write("<tr><th></th><td class=\"gap\" colspan=\"" +
                         std::to_string(cells_.size()) + "\">" + marker + "</td></tr>\n");
        });
  }

  // A row's filled cells, each stretch of empty ones before them as one
  // spanning cell; nothing after the last.
  void endRow() {
    if (row_ < extent_.rows) {
      if (filled_.empty()) {
        empty_.add(row_);
      } else {
        flushEmptyRows();
        std::string line = "<tr><th>" + std::to_string(row_ + 1) + "</th>";
        size_t next = 0;
        for (const size_t c : filled_) {
          if (c > next + 1) line += "<td colspan=\"" + std::to_string(c - next) + "\"></td>";
          if (c == next + 1) line += "<td></td>";
          line += cells_[c];
          cells_[c].clear();
          next = c + 1;
        }
        output_->write(line + "</tr>\n");
      }
    }
    filled_.clear();
    ++row_;
  }

  int32_t dateBase_ = 0;
  int32_t first_ = 0;
  int32_t row_ = 0;
  std::vector<uint32_t> widths_;
  std::vector<std::string> cells_;
  std::vector<size_t> filled_;  // cells filled in this row, in column order
  EmptyRows empty_;
};

}  // namespace

std::unique_ptr<FormatWriter> makeHtmlWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<HtmlWriter>(output, options);
}

}  // namespace sc5view
