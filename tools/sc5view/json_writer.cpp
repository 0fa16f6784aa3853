// JSON: one document per file, streamed: every sheet with its columns and
// its non-empty cells (reference, row, column, kind, raw value, the text as
// shown, display descriptor, alignment).
#include <charconv>
#include <cmath>
#include <cstdio>

#include "writer.h"

namespace sc5view {

namespace {

using sc5host::CellKind;

// Streams one JSON document straight to the output, with no tree held in memory. beginFile opens
// the object and its sheets array, sheetStart opens a sheet and its cells array, cell appends one
// object, and sheetEnd and endFile close what was opened; the pieces join into valid JSON only in
// that order. Each separator is written before an element, so counters decide who gets a comma.
// The date base kept at sheetStart is the one later cells are rendered with.
const char* alignmentName(uint32_t code) {
  switch (code) {
    case FxAlignLeft: return "left";
    case FxAlignRight: return "right";
    case FxAlignCentre: return "centre";
    case FxAlignRepeat: return "repeat";
    default: return "none";
  }
}

const char* styleName(sc5host::NumberStyle style) {
  switch (style) {
    case sc5host::NumberStyle::Fixed: return "fixed";
    case sc5host::NumberStyle::Currency: return "currency";
    case sc5host::NumberStyle::Percent: return "percent";
    case sc5host::NumberStyle::Scientific: return "scientific";
    case sc5host::NumberStyle::Date: return "date";
    case sc5host::NumberStyle::Time: return "time";
    default: return "general";
  }
}

class JsonWriter : public FormatWriter {
 public:
  using FormatWriter::FormatWriter;

  void beginFile(const std::string& name) override {
    output_->write("{\"file\":");
    string(name);
    output_->write(",\"format\":\"SuperCalc 5\",\"sheets\":[");
  }

  void endFile() override { output_->write("\n]}\n"); }

  void sheetStart(const sc5host::SheetStart& sheet) override {
    dateBase_ = sheet.dateBase;
    // Counts over the whole document and is not reset, so the first sheet starts without a comma
    // and the second with one.
    output_->write(sheets_++ > 0 ? ",\n{" : "\n{");
    output_->write("\"index\":" + std::to_string(sheet.index + 1) + ",\"name\":\"Sheet" +
                   std::to_string(sheet.index + 1) + "\",\"columns\":[");
    for (size_t i = 0; i < sheet.columns.size(); ++i) {
      output_->write(i > 0 ? ",{\"heading\":\"" : "{\"heading\":\"");
      output_->write(sheet.columns[i].heading);
      output_->write("\",\"width\":" + std::to_string(sheet.columns[i].width) + "}");
    }
    output_->write("],\"cells\":[");
    // Restarted for each sheet, or the first cell of the second sheet would begin with a comma.
    cells_ = 0;
  }

  void cell(const sc5host::Cell& cell) override {
    // Returning before cells_ is raised means a skipped cell leaves no stray comma.
    if (cell.kind == CellKind::Empty) return;
    // Written piece by piece into the output's buffer: no text is built
    // for a cell but its value.
    output_->write(cells_++ > 0 ? ",\n {\"ref\":\"" : "\n {\"ref\":\"");
    output_->write(columnHeading(cell.column));
    // Rows and columns count from 0 inside and from 1 in the output: row 4 is written as 5.
    number(cell.row + 1);
    output_->write("\",\"row\":");
    number(cell.row + 1);
    output_->write(",\"column\":");
    number(cell.column + 1);
    output_->write(",\"kind\":\"");
    const std::string text = cellText(cell, dateBase_, options_);
    // Each case finishes the kind string opened above, hence the bare word and closing quote at
    // its start.
    switch (cell.kind) {
      case CellKind::Text:
        output_->write("text\",\"value\":");
        string(text);
        break;
      case CellKind::Number:
        // A date changes only the kind; its value is still the stored number, and the rendered
        // form goes in text.
        output_->write(isDateCell(cell) ? "date\",\"value\":" : "number\",\"value\":");
        output_->write(sc5host::shortestNumber(cell.value));
        break;
      // JSON has no literal for infinity or NaN, so value is null and kind tells them apart.
      case CellKind::Error: output_->write("error\",\"value\":null"); break;
      case CellKind::Infinity: output_->write("infinity\",\"value\":null"); break;
      default: output_->write("nan\",\"value\":null"); break;
    }
    output_->write(",\"text\":");
    string(text);
    if (cell.kind == CellKind::Number) {
      const auto& d = cell.display;
      output_->write(",\"display\":{\"kind\":");
      number(d.kind);
      output_->write(",\"flags\":");
      number(d.flags);
      output_->write(",\"param\":");
      number(d.param);
      output_->write(",\"style\":\"");
      output_->write(styleName(sc5host::numberFormat(d).style));
      output_->write("\"}");
    }
    output_->write(",\"align\":\"");
    output_->write(alignmentName(cell.alignment));
    output_->write("\"}");
  }

  void sheetEnd() override { output_->write(cells_ > 0 ? "\n]}" : "]}"); }

 private:
  // An int64_t takes at most 20 characters, so 24 always suffice. to_chars adds no terminator; the
  // length comes from its end pointer.
  void number(int64_t value) {
    char buffer[24];
    output_->write(std::string_view(
        buffer,
        static_cast<size_t>(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer)));
  }

  void string(std::string_view text) {
    output_->put('"');
    for (const char c : text) {
      // Where char is signed, a byte such as 0xC3 would be negative and be escaped as a control
      // character; unsigned, it passes through and UTF-8 sequences stay whole.
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        output_->put('\\');
        output_->put(c);
      } else if (byte < 0x20) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", byte);
        output_->write(escape);
      } else {
        output_->put(c);
      }
    }
    output_->put('"');
  }

  int sheets_ = 0;
  int64_t cells_ = 0;
  int32_t dateBase_ = 0;
};

}  // namespace

std::unique_ptr<FormatWriter> makeJsonWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<JsonWriter>(output, options);
}

}  // namespace sc5view
