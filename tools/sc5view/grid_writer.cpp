// The terminal grid, as a spreadsheet shows a sheet: column headings and
// widths from the module, row numbers, numbers right-aligned with a space
// after them, texts by their alignment (a left-aligned text runs on over
// empty cells to its right, a repeating label fills its column).
#include <algorithm>
#include <string_view>
#include <vector>

#include "empty_rows.h"
#include "writer.h"

namespace sc5view {

namespace {

using sc5host::CellKind;

// A text as its characters, each a UTF-8 sequence of one column; a control
// character shows as "?".
std::vector<std::string_view> glyphs(std::string_view utf8) {
  std::vector<std::string_view> out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    size_t n = 1;
    while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
    const std::string_view glyph = utf8.substr(i, n);
    out.push_back(n == 1 && static_cast<unsigned char>(glyph[0]) < 0x20 ? "?" : glyph);
    i += n;
  }
  return out;
}

struct Slot {
  bool number = false;
  uint32_t alignment = 0;
  std::string text;
};

// One row's line, built left to right: every placement starts at or after
// the end of the one before, so a row costs what it shows.
class Line {
 public:
  explicit Line(std::string& out) : out_(out) {}
  // Glyphs of `text` from column `at` on, none at or past `limit`.
  void place(size_t at, const std::vector<std::string_view>& text, size_t limit) {
    if (at < position_) at = position_;
    for (size_t i = 0; i < text.size() && at + i < limit; ++i) {
      if (i == 0) pad(at);
      out_ += text[i];
      ++position_;
    }
  }
  // `glyph` `count` times from column `at` on.
  void fill(size_t at, std::string_view glyph, size_t count) {
    if (count == 0) return;
    pad(std::max(at, position_));
    for (size_t i = 0; i < count; ++i) out_ += glyph;
    position_ += count;
  }

 private:
  void pad(size_t at) {
    out_.append(at - position_, ' ');
    position_ = at;
  }
  std::string& out_;
  size_t position_ = 0;
};

class GridWriter : public FormatWriter {
 public:
  using FormatWriter::FormatWriter;

  void beginFile(const std::string& name) override { name_ = name; }

  void sheetStart(const sc5host::SheetStart& sheet) override {
    dateBase_ = sheet.dateBase;
    const ShownColumns shown = shownColumns(sheet, options_.range, extent_);
    first_ = shown.first;
    // A text may run on over empty columns past them.
    widths_ = shownWidths(sheet, first_, std::max(shown.end, extent_.reach));
    starts_.clear();
    total_ = 0;
    for (const uint32_t w : widths_) {
      starts_.push_back(total_);
      total_ += w;
    }
    slots_.assign(widths_.size(), Slot{});
    filled_.clear();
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
    slot.number = cell.kind != CellKind::Text;
    slot.alignment = cell.alignment;
    slot.text = cellText(cell, dateBase_, options_);
    filled_.push_back(static_cast<size_t>(index));
  }

  void sheetEnd() override {
    while (row_ < extent_.rows) endRow();
    flushEmptyRows();
  }

 private:
  static std::string centred(const std::vector<std::string_view>& text, uint32_t width) {
    const size_t n = std::min<size_t>(text.size(), width);
    const size_t left = (width - n) / 2;
    std::string out(left, ' ');
    for (size_t i = 0; i < n; ++i) out += text[i];
    out.append(width - n - left, ' ');
    return out;
  }

  std::string rowNumber(int32_t row) const {
    const std::string number = std::to_string(row + 1);
    return std::string(gutter_ - 1 - std::min(gutter_ - 1, number.size()), ' ') + number + " ";
  }

  void flushEmptyRows() {
    empty_.flush(
        [this](int32_t row) { writeLine(rowNumber(row)); },
        [this](const std::string& marker) { writeLine(std::string(gutter_, ' ') + marker); });
  }

  void endRow() {
    if (row_ < extent_.rows) {
      if (filled_.empty()) {
        empty_.add(row_);
      } else {
        flushEmptyRows();
        std::string line = rowNumber(row_);
        composeRow(line);
        writeLine(line);
      }
    }
    for (const size_t c : filled_) slots_[c] = Slot{};
    filled_.clear();
    ++row_;
  }

  void composeRow(std::string& out) {
    Line line(out);
    for (size_t k = 0; k < filled_.size(); ++k) {
      const size_t c = filled_[k];
      const Slot& slot = slots_[c];
      const size_t start = starts_[c];
      const size_t width = widths_[c];
      const std::vector<std::string_view> text = glyphs(slot.text);
      if (slot.number) {
        // Right-aligned with one space after (or left or centred where the
        // file says so); a number too wide is shown as #.
        if (text.size() <= width && slot.alignment == FxAlignLeft)
          line.place(start, text, start + width);
        else if (text.size() <= width && slot.alignment == FxAlignCentre)
          line.place(start + (width - text.size()) / 2, text, start + width);
        else if (text.size() + 1 <= width)
          line.place(start + width - 1 - text.size(), text, start + width);
        else if (text.size() <= width)
          line.place(start + width - text.size(), text, start + width);
        else
          line.fill(start, "#", width);
        continue;
      }
      switch (slot.alignment) {
        case FxAlignRight:
          // Like a number, with a space after it when it fits.
          line.place(start + width - std::min(width, text.size() + (text.size() < width ? 1 : 0)),
                     text, start + width);
          break;
        case FxAlignCentre:
          line.place(start + (width - std::min(width, text.size())) / 2, text, start + width);
          break;
        case FxAlignRepeat: {
          if (text.empty()) break;
          std::vector<std::string_view> repeated(width);
          for (size_t i = 0; i < width; ++i) repeated[i] = text[i % text.size()];
          line.place(start, repeated, start + width);
          break;
        }
        default: {
          // Runs on over the empty cells to its right.
          const size_t limit = k + 1 < filled_.size() ? starts_[filled_[k + 1]] : total_;
          line.place(start, text, limit);
        }
      }
    }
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
  std::vector<size_t> starts_;  // each column's first character in a row's line
  size_t total_ = 0;
  std::vector<Slot> slots_;
  std::vector<size_t> filled_;  // slots filled in this row, in column order
  EmptyRows empty_;
};

}  // namespace

std::unique_ptr<FormatWriter> makeGridWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<GridWriter>(output, options);
}

}  // namespace sc5view
