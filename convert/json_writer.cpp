// JSON and JSON Lines.  JSON: one document per file, streamed: every sheet
// with its columns and its non-empty cells.  JSON Lines: one line per row
// that holds cells, {"file":"a.sc5","sheet":1,"row":3,"cells":[...]},
// readable line by line in flat memory, and several files in one stream.  A cell object is the same
// in both: reference, row, column, kind (a number shown as a date or a time of day is a "date" or a
// "time"), value as stored, the text as shown, for numbers the display
// format by name with its decimals and separators, and the alignment as CSS
// names it.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "value_kind.h"
#include "writer.h"

namespace sc5convert {

namespace {

using sc5host::CellKind;

using sc5host::alignmentName;
using sc5host::styleName;

// The bytes a JSON string escapes: the quote, the backslash and the
// control characters.
constexpr auto kEscaped = [] {
  std::array<bool, 256> escaped{};
  for (int byte = 0; byte < 0x20; ++byte) escaped[static_cast<size_t>(byte)] = true;
  escaped['"'] = escaped['\\'] = true;
  return escaped;
}();

// A cell object holds its text twice at most, escaped, and besides it at
// most kObjectRoom bytes: a number's value, and the names and digits
// around them (under 200 bytes).
constexpr size_t kObjectRoom = sc5host::kNumberRoom + 256;

// `text` with the quote, the backslash and the control characters escaped,
// its runs of other bytes appended whole.
void appendEscaped(std::string& out, std::string_view text) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!kEscaped[byte]) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    }
  }
  out.append(text.data() + run, text.size() - run);
}

char* put(char* at, std::string_view bytes) {
  std::memcpy(at, bytes.data(), bytes.size());
  return at + bytes.size();
}

// `value` (at most 7 digits here: rows, columns, decimals) at `at`; its end.
char* putNumber(char* at, int32_t value) { return std::to_chars(at, at + 8, value).ptr; }

char* putQuoted(char* at, std::string_view text) {
  *at++ = '"';
  at = put(at, text);
  *at++ = '"';
  return at;
}

// The cell object of a cell whose text, escaped, is `text`, at `at`
// (2 * text.size() + kObjectRoom bytes of room); its end.
char* writeCellObject(char* at, const sc5host::Cell& cell, std::string_view text) {
  char row[8];
  const std::string_view rowNumber(row, static_cast<size_t>(putNumber(row, cell.row + 1) - row));
  at = put(at, "{\"ref\":\"");
  at += writeColumnHeading(at, cell.column);
  at = put(at, rowNumber);
  at = put(at, "\",\"row\":");
  at = put(at, rowNumber);
  at = put(at, ",\"column\":");
  at = putNumber(at, cell.column + 1);
  at = put(at, ",\"kind\":\"");
  at = put(at, sc5host::valueKindName(sc5host::valueKind(cell)));
  at = put(at, "\",\"value\":");
  switch (cell.kind) {
    case CellKind::Text: at = putQuoted(at, text); break;
    case CellKind::Number: at = sc5host::writeShortest(at, cell.value); break;
    default: at = put(at, "null"); break;
  }
  at = put(at, ",\"text\":");
  at = putQuoted(at, text);
  if (cell.kind == CellKind::Number) {
    const sc5host::NumberFormat format = sc5host::numberFormat(cell.display);
    at = put(at, ",\"format\":\"");
    at = put(at, styleName(format.style));
    *at++ = '"';
    if (format.style != sc5host::NumberStyle::General && !sc5host::isDateOrTime(format)) {
      at = put(at, ",\"decimals\":");
      at = putNumber(at, format.decimals);
      at = put(at, format.thousands ? ",\"thousands\":true" : ",\"thousands\":false");
    }
  }
  at = put(at, ",\"align\":\"");
  at = put(at, alignmentName(cell.alignment));
  return put(at, "\"}");
}

// The cell objects and strings both formats write.
class JsonBase : public FormatWriter {
 public:
  using FormatWriter::FormatWriter;
  bool rendersCells() const override { return true; }
  void takeState(const FormatWriter& from) override {
    state_ = static_cast<const JsonBase&>(from).state_;
  }

 protected:
  // Made whole in one piece: in place at the end of the output's buffer,
  // else (a text too long for it) in a buffer of the writer's own.
  void cellObject(const sc5host::Cell& cell) {
    std::string_view text = rendered(cell, state_.dateBase);
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return kEscaped[static_cast<unsigned char>(c)]; })) {
      escaped_.clear();
      appendEscaped(escaped_, text);
      text = escaped_;
    }
    if (char* at = output_->room(2 * text.size() + kObjectRoom)) {
      output_->wrote(writeCellObject(at, cell, text));
      return;
    }
    object_.resize(2 * text.size() + kObjectRoom);
    output_->write(std::string_view(
        object_.data(),
        static_cast<size_t>(writeCellObject(object_.data(), cell, text) - object_.data())));
  }

  void number(int64_t value) {
    char buffer[24];
    output_->write(std::string_view(
        buffer,
        static_cast<size_t>(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer)));
  }

  // A string, its quotes included.
  void string(std::string_view text) {
    escaped_.clear();
    appendEscaped(escaped_, text);
    output_->put('"');
    output_->write(escaped_);
    output_->put('"');
  }

  // A writer of the same format for a run, from this one's running state.
  template <typename Format>
  std::unique_ptr<FormatWriter> runOf(Output& to) const {
    auto writer = std::make_unique<Format>(to, options_);
    writer->state_ = state_;
    writer->file_ = file_;
    return writer;
  }

  // `text` as a JSON string, its quotes included.
  static std::string quoted(std::string_view text) {
    std::string out = "\"";
    appendEscaped(out, text);
    return out + '"';
  }

  // What a sheet's start and its cells set: the date base, and the cells
  // of a JSON sheet so far or the row of a JSON Lines line.
  struct State {
    int32_t dateBase = 0;
    int32_t sheet = 0;
    int64_t cells = 0;
    int32_t row = -1;  // the row of the open line, -1 for none
  } state_;
  std::string file_;  // JSON Lines: the input's name as a JSON string

 private:
  std::string escaped_;  // a text escaped, while it is written
  std::string object_;   // a cell object with a long text, while it is made
};

class JsonWriter : public JsonBase {
 public:
  using JsonBase::JsonBase;

  std::unique_ptr<FormatWriter> runWriter(Output& to) const override {
    return runOf<JsonWriter>(to);
  }
  void pass(const sc5host::Cell& cell) override {
    if (cell.kind != CellKind::Empty) ++state_.cells;
  }

  void beginFile(const std::string& name) override {
    output_->write("{\"file\":");
    string(sc5host::validUtf8(name));
    output_->write(",\"format\":\"SuperCalc 5\",\"sheets\":[");
  }

  void endFile() override { output_->write("\n]}\n"); }

  void sheetStart(const sc5host::SheetStart& sheet) override {
    state_ = {};
    state_.dateBase = sheet.dateBase;
    output_->write(sheets_++ > 0 ? ",\n{" : "\n{");
    output_->write("\"index\":" + std::to_string(sheet.index + 1) + ",\"name\":\"" +
                   sc5host::sheetName(sheet.index) + "\",\"columns\":[");
    // The announced columns within the range (--columns), as CSV has them.
    const size_t first = options_.range.first;
    const size_t end = std::min<size_t>(sheet.columns.size(), size_t{options_.range.last} + 1);
    for (size_t i = first; i < end; ++i) {
      output_->write(i > first ? ",{\"heading\":\"" : "{\"heading\":\"");
      output_->write(sheet.columns[i].heading);
      output_->write("\",\"width\":" + std::to_string(sheet.columns[i].width) + "}");
    }
    output_->write("],\"cells\":[");
  }

  void cell(const sc5host::Cell& cell) override {
    if (cell.kind == CellKind::Empty) return;
    output_->write(state_.cells++ > 0 ? ",\n " : "\n ");
    cellObject(cell);
  }

  void sheetEnd() override { output_->write(state_.cells > 0 ? "\n]}" : "]}"); }

 private:
  int sheets_ = 0;
};

class JsonLinesWriter : public JsonBase {
 public:
  using JsonBase::JsonBase;

  std::unique_ptr<FormatWriter> runWriter(Output& to) const override {
    return runOf<JsonLinesWriter>(to);
  }
  void pass(const sc5host::Cell& cell) override {
    if (cell.kind != CellKind::Empty) state_.row = cell.row;
  }

  void beginFile(const std::string& name) override { file_ = quoted(sc5host::validUtf8(name)); }

  void sheetStart(const sc5host::SheetStart& sheet) override {
    state_ = {};
    state_.dateBase = sheet.dateBase;
    state_.sheet = sheet.index + 1;
  }

  void cell(const sc5host::Cell& cell) override {
    if (cell.kind == CellKind::Empty) return;
    if (cell.row != state_.row) {
      endLine();
      state_.row = cell.row;
      output_->write("{\"file\":");
      output_->write(file_);
      output_->write(",\"sheet\":");
      number(state_.sheet);
      output_->write(",\"row\":");
      number(cell.row + 1);
      output_->write(",\"cells\":[");
    } else {
      output_->put(',');
    }
    cellObject(cell);
  }

  void sheetEnd() override { endLine(); }

 private:
  void endLine() {
    if (state_.row >= 0) output_->write("]}\n");
    state_.row = -1;
  }
};

}  // namespace

std::unique_ptr<FormatWriter> makeJsonWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<JsonWriter>(output, options);
}

std::unique_ptr<FormatWriter> makeJsonLinesWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<JsonLinesWriter>(output, options);
}

}  // namespace sc5convert
