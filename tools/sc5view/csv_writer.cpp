// CSV (RFC 4180) and TSV: one line per row, empty cells keep their column,
// nothing after a row's last non-empty cell.
#include <vector>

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
    fields_.clear();
    filled_ = 0;
  }

  void cell(const sc5host::Cell& cell) override {
    while (cell.row > row_) endRow();
    const auto index = static_cast<size_t>(cell.column - options_.range.first);
    if (cell.kind == sc5host::CellKind::Empty) return;
    if (fields_.size() <= index) fields_.resize(index + 1);
    fields_[index] = cellText(cell, dateBase_, options_);
    filled_ = std::max(filled_, index + 1);
  }

  void sheetEnd() override {
    if (filled_ > 0) endRow();
  }

 private:
  void endRow() {
    for (size_t i = 0; i < filled_; ++i) {
      if (i > 0) output_->put(delimiter_);
      writeField(fields_[i]);
      fields_[i].clear();
    }
    output_->write(newline_);
    filled_ = 0;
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
  std::vector<std::string> fields_;
  size_t filled_ = 0;
};

}  // namespace

std::unique_ptr<FormatWriter> makeCsvWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<DelimitedWriter>(output, options, options.delimiter, "\r\n");
}

std::unique_ptr<FormatWriter> makeTsvWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<DelimitedWriter>(output, options, '\t', "\n");
}

}  // namespace sc5view
