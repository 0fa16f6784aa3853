// The terminal grid, as a spreadsheet shows a sheet: column headings and
// widths from the module, row numbers, numbers right-aligned with a space
// after them, texts by their alignment (a left-aligned text runs on over
// empty cells to its right, a repeating label fills its column).
#include <vector>

#include "writer.h"

namespace sc5view {

namespace {

using sc5host::CellKind;

// A text as its characters, each a UTF-8 sequence of one column.
std::vector<std::string> glyphs(std::string_view utf8) {
  std::vector<std::string> out;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = 1;
    while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
    std::string glyph(utf8.substr(i, n));
    if (glyph.size() == 1 && static_cast<unsigned char>(glyph[0]) < 0x20) glyph = "?";
    out.push_back(std::move(glyph));
    i += n;
  }
  return out;
}

struct Slot {
  bool filled = false;
  bool number = false;
  uint32_t alignment = 0;
  std::string text;
};

class GridWriter : public FormatWriter {
 public:
  using FormatWriter::FormatWriter;

  void beginFile(const std::string& name) override { name_ = name; }

  void sheetStart(const sc5host::SheetStart& sheet) override {
    dateBase_ = sheet.dateBase;
    first_ = options_.range.first;
    const int32_t end = std::max<int32_t>(std::max(extent_.columns, extent_.reach), first_);
    widths_ = shownWidths(sheet, first_, end);
    slots_.assign(widths_.size(), Slot{});
    row_ = 0;
    gutter_ = std::max<size_t>(3, std::to_string(extent_.rows).size() + 1);
    if (sheets_++ > 0) output_->put('\n');
    output_->write(name_ + ": Sheet" + std::to_string(sheet.index + 1) + "\n");
    if (extent_.cells == 0) {
      output_->write("(no cells)\n");
      return;
    }
    std::string header(gutter_, ' ');
    for (size_t i = 0; i < widths_.size(); ++i) {
      const std::string heading = columnHeading(first_ + static_cast<int32_t>(i));
      header += centred(glyphs(heading), widths_[i]);
    }
    writeLine(header);
  }

  void cell(const sc5host::Cell& cell) override {
    while (cell.row > row_) endRow();
    const int32_t index = cell.column - first_;
    if (cell.kind == CellKind::Empty || index < 0 || index >= static_cast<int32_t>(slots_.size()))
      return;
    Slot& slot = slots_[static_cast<size_t>(index)];
    slot.filled = true;
    slot.number = cell.kind != CellKind::Text;
    slot.alignment = cell.alignment;
    slot.text = cellText(cell, dateBase_, options_);
  }

  void sheetEnd() override {
    while (row_ < extent_.rows) endRow();
  }

 private:
  static std::string centred(const std::vector<std::string>& text, uint32_t width) {
    const size_t n = std::min<size_t>(text.size(), width);
    const size_t left = (width - n) / 2;
    std::string out(left, ' ');
    for (size_t i = 0; i < n; ++i) out += text[i];
    out.append(width - n - left, ' ');
    return out;
  }

  void endRow() {
    if (row_ < extent_.rows) {
      std::string rowNumber = std::to_string(row_ + 1);
      std::string line = std::string(gutter_ - 1 - rowNumber.size(), ' ') + rowNumber + " ";
      line += composeRow();
      writeLine(line);
    }
    for (Slot& slot : slots_) slot = Slot{};
    ++row_;
  }

  std::string composeRow() {
    size_t total = 0;
    std::vector<size_t> starts;
    for (const uint32_t w : widths_) {
      starts.push_back(total);
      total += w;
    }
    std::vector<std::string> line(total, " ");
    const auto place = [&](size_t at, const std::vector<std::string>& text, size_t limit) {
      for (size_t i = 0; i < text.size() && at + i < limit; ++i) line[at + i] = text[i];
    };
    for (size_t c = 0; c < slots_.size(); ++c) {
      const Slot& slot = slots_[c];
      if (!slot.filled) continue;
      const size_t start = starts[c];
      const size_t width = widths_[c];
      const std::vector<std::string> text = glyphs(slot.text);
      if (slot.number) {
        // Right-aligned with one space after (or left or centred where the
        // file says so); a number too wide is shown as #.
        if (text.size() <= width && slot.alignment == FxAlignLeft)
          place(start, text, start + width);
        else if (text.size() <= width && slot.alignment == FxAlignCentre)
          place(start + (width - text.size()) / 2, text, start + width);
        else if (text.size() + 1 <= width)
          place(start + width - 1 - text.size(), text, start + width);
        else if (text.size() <= width)
          place(start + width - text.size(), text, start + width);
        else
          place(start, std::vector<std::string>(width, "#"), start + width);
        continue;
      }
      switch (slot.alignment) {
        case FxAlignRight:
          // Like a number, with a space after it when it fits.
          place(start + width - std::min(width, text.size() + (text.size() < width ? 1 : 0)), text,
                start + width);
          break;
        case FxAlignCentre:
          place(start + (width - std::min(width, text.size())) / 2, text, start + width);
          break;
        case FxAlignRepeat: {
          if (text.empty()) break;
          std::vector<std::string> filled;
          for (size_t i = 0; i < width; ++i) filled.push_back(text[i % text.size()]);
          place(start, filled, start + width);
          break;
        }
        default: {
          // Runs on over the empty cells to its right.
          size_t limit = total;
          for (size_t next = c + 1; next < slots_.size(); ++next)
            if (slots_[next].filled) {
              limit = starts[next];
              break;
            }
          place(start, text, limit);
        }
      }
    }
    std::string out;
    for (const std::string& glyph : line) out += glyph;
    return out;
  }

  void writeLine(std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    line += '\n';
    output_->write(line);
  }

  std::string name_;
  int sheets_ = 0;
  int32_t dateBase_ = 0;
  int32_t first_ = 0;
  int32_t row_ = 0;
  size_t gutter_ = 3;
  std::vector<uint32_t> widths_;
  std::vector<Slot> slots_;
};

}  // namespace

std::unique_ptr<FormatWriter> makeGridWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<GridWriter>(output, options);
}

}  // namespace sc5view
