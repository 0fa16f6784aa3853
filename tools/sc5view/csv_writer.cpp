// CSV (RFC 4180) and TSV: one line per row, empty cells keep their column,
// nothing after a row's last non-empty cell.
#include "writer.h"

namespace sc5view {

namespace {

class DelimitedWriter : public FormatWriter {
 public:
  DelimitedWriter(Output& output, const WriteOptions& options, char delimiter, const char* newline)
      : FormatWriter(output, options), delimiter_(delimiter), newline_(newline) {}

  void beginFile(const std::string&) override {
    if (options_.bom) output_->write("\xEF\xBB\xBF");
  }

  void sheetStart(const sc5host::SheetStart& sheet) override {
    // Sheets written into one output are separated by an empty line.
    if (sheets_++ > 0) output_->write(newline_);
    dateBase_ = sheet.dateBase;
    row_ = 0;
    written_ = 0;
  }

  // Cells come in row order, and in column order within a row, so each
  // field is written as it comes: the delimiters of the empty cells before
  // it first, nothing for the empty cells after a row's last field.
  void cell(const sc5host::Cell& cell) override {
    while (cell.row > row_) endRow();
    if (cell.kind == sc5host::CellKind::Empty) return;
    const int32_t index = cell.column - options_.range.first;
    const int32_t delimiters = index - written_ + (written_ > 0 ? 1 : 0);
    for (int32_t i = 0; i < delimiters; ++i) output_->put(delimiter_);
    writeField(cellText(cell, dateBase_, options_));
    written_ = index + 1;
  }

  void sheetEnd() override {
    if (written_ > 0) endRow();
  }

 private:
  void endRow() {
    output_->write(newline_);
    written_ = 0;
    ++row_;
  }

  void writeField(const std::string& field) {
    bool plain = true;
    for (const char c : field) plain &= c != delimiter_ && c != '"' && c != '\r' && c != '\n';
    if (plain) {
      output_->write(field);
      return;
    }
    output_->put('"');
    for (const char c : field) {
      if (c == '"') output_->put('"');
      output_->put(c);
    }
    output_->put('"');
  }

  char delimiter_;
  const char* newline_;
  int sheets_ = 0;
  int32_t dateBase_ = 0;
  int32_t row_ = 0;
  int32_t written_ = 0;  // fields of the current row, up to the last one written
};

}  // namespace

std::unique_ptr<FormatWriter> makeCsvWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<DelimitedWriter>(output, options, options.delimiter, "\r\n");
}

std::unique_ptr<FormatWriter> makeTsvWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<DelimitedWriter>(output, options, '\t', "\n");
}

}  // namespace sc5view
