// CSV (RFC 4180) and TSV: one line per row, every row with the same fields,
// the sheet's announced columns within the range, so that a reader gets the
// sheet's true shape.  With --safe-csv a text that a spreadsheet program
// would take for a formula is kept as text.  With --values a cell that
// holds no value (an error, an infinity, a NaN, a fill) is written as
// --missing's marker, an empty field by default, so that a reader types
// its column by the values alone.
#include <algorithm>
#include <array>
#include <string_view>

#include "writer.h"

namespace sc5convert {

namespace {

class DelimitedWriter : public FormatWriter {
 public:
  DelimitedWriter(Output& output, const WriteOptions& options, char delimiter, const char* newline)
      : FormatWriter(output, options), delimiter_(delimiter), newline_(newline) {
    for (const char c : {delimiter, '"', '\r', '\n'}) quoted_[static_cast<unsigned char>(c)] = true;
  }

  bool rendersCells() const override { return true; }

  void renderCell(std::string& out, const sc5host::Cell& cell, int32_t dateBase) const override {
    if (holdsNoValue(cell))
      out += options_.missing;
    else
      appendCellText(out, cell, dateBase, options_);
  }

  std::unique_ptr<FormatWriter> runWriter(Output& to) const override {
    auto writer = std::make_unique<DelimitedWriter>(to, options_, delimiter_, newline_);
    writer->takeState(*this);
    return writer;
  }
  void takeState(const FormatWriter& from) override {
    state_ = static_cast<const DelimitedWriter&>(from).state_;
  }
  void pass(const sc5host::Cell& cell) override { take<false>(cell); }

  void beginFile(const std::string&) override {
    if (options_.bom) output_->write("\xEF\xBB\xBF");
  }

  void sheetStart(const sc5host::SheetStart& sheet) override {
    const auto announced = static_cast<int32_t>(sheet.columns.size());
    const int32_t last = std::min<int32_t>(options_.range.last, announced - 1);
    state_ = {};
    state_.dateBase = sheet.dateBase;
    state_.fields = std::max<int32_t>(0, last - options_.range.first + 1);
  }

  void cell(const sc5host::Cell& cell) override { take<true>(cell); }

  void sheetEnd() override {
    if (state_.started) endRow();
  }

 private:
  // Takes a cell into the running state, writing it when `write` (a run
  // written elsewhere passes over its cells here).  Cells come in row
  // order, and in column order within a row, so each field is written as
  // it comes, after the delimiters of the empty cells before it; a row is
  // filled out with empty fields when it ends.
  template <bool write>
  void take(const sc5host::Cell& cell) {
    RowState& s = state_;
    if constexpr (write) {
      while (cell.row > s.row) endRow();
    } else if (cell.row > s.row) {
      s.row = cell.row;
      s.written = 0;
    }
    const int32_t index = cell.column - options_.range.first;
    if (cell.kind == sc5host::CellKind::Empty || index < 0 || index >= s.fields) return;
    if constexpr (write) {
      for (; s.written < index; ++s.written) delimit();
      delimit();
      const std::string_view text = rendered(cell, s.dateBase);
      const bool kept = options_.safeCsv && cell.kind == sc5host::CellKind::Text &&
                        !holdsNoValue(cell) && looksLikeFormula(text);
      writeField(kept ? "'" : "", text);
    }
    s.written = index + 1;
    s.started = true;
  }

  // A delimiter before every field but a row's first.
  void delimit() {
    if (state_.written > 0) output_->put(delimiter_);
  }

  void endRow() {
    RowState& s = state_;
    // A row of one empty field is written "", which readers keep as a row.
    if (s.fields == 1 && s.written == 0) output_->write("\"\"");
    for (; s.written < s.fields; ++s.written) delimit();
    output_->write(newline_);
    s.written = 0;
    ++s.row;
  }

  bool holdsNoValue(const sc5host::Cell& cell) const {
    if (!options_.render.values) return false;
    switch (cell.kind) {
      case sc5host::CellKind::Error:
      case sc5host::CellKind::Infinity:
      case sc5host::CellKind::NotANumber: return true;
      case sc5host::CellKind::Text: return cell.alignment == FxAlignRepeat;
      default: return false;
    }
  }

  // What a spreadsheet program opening the file would evaluate: a leading
  // =, +, -, @, tab or carriage return.
  static bool looksLikeFormula(std::string_view text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
  }

  // The field `prefix` + `field` (the prefix holds no byte that quotes).
  void writeField(std::string_view prefix, std::string_view field) {
    bool plain = true;
    for (const char c : field) plain &= !quoted_[static_cast<unsigned char>(c)];
    if (!plain) output_->put('"');
    output_->write(prefix);
    if (plain) {
      output_->write(field);
      return;
    }
    size_t run = 0;
    for (size_t i = 0; i < field.size(); ++i)
      if (field[i] == '"') {
        output_->write(field.substr(run, i + 1 - run));  // the quote, then itself again
        run = i;
      }
    output_->write(field.substr(run));
    output_->put('"');
  }

  char delimiter_;
  const char* newline_;
  std::array<bool, 256> quoted_{};  // the bytes that make a field quoted
  struct RowState {
    int32_t dateBase = 0;
    int32_t fields = 0;  // fields of every row
    int32_t row = 0;
    int32_t written = 0;  // fields of the current row written so far
    bool started = false;
  } state_;
};

}  // namespace

std::unique_ptr<FormatWriter> makeCsvWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<DelimitedWriter>(output, options, options.delimiter, "\r\n");
}

std::unique_ptr<FormatWriter> makeTsvWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<DelimitedWriter>(output, options, '\t', "\n");
}

}  // namespace sc5convert
