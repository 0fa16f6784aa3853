// The terminal grid, as a spreadsheet shows a sheet: column headings and
// widths from the module, row numbers, and each row laid out by
// composeRow, numbers shortened to their columns.
#include <algorithm>
#include <string_view>
#include <vector>

#include "empty_rows.h"
#include "grid_row.h"
#include "terminal_text.h"
#include "writer.h"

namespace sc5convert {

namespace {

using sc5host::CellKind;

class GridWriter : public FormatWriter {
 public:
  using FormatWriter::FormatWriter;

  // Rows end as the stored cells' rows move on, and empty rows gather into
  // runs (EmptyRows): an empty position is nothing to the grid, so none is
  // handed over, and a declared-full sheet costs the grid a step a row.
  sc5host::SinkNeeds needs() const override { return {false, false}; }

  // The title is read on terminals: the file's name made safe for one.
  void beginFile(const std::string& name) override { name_ = sc5host::terminalSafe(name); }

  void sheetStart(const sc5host::SheetStart& sheet) override {
    dateBase_ = sheet.dateBase;
    const sc5host::ShownColumns shown = sc5host::shownColumns(sheet, options_.range, extent_);
    first_ = shown.first;
    // A text may run on over empty columns past them.
    columns_ = gridColumns(sc5host::shownWidths(sheet, first_, std::max(shown.end, extent_.reach)));
    slots_.assign(columns_.widths.size(), GridSlot{});
    filled_.clear();
    row_ = 0;
    gutter_ = std::max<size_t>(3, std::to_string(extent_.rows).size() + 1);
    if (sheet.index != bandSheet_) {
      bandSheet_ = sheet.index;
      band_ = 0;
      bands_ = bandsOf(options_.width);
    }
    const auto [from, to] = bands_[band_];
    // A range with no column of the sheet in it shows no column at all.
    bandFirst_ = from < columns_.starts.size() ? columns_.starts[from] : columns_.total;
    bandColumns_ =
        (to < columns_.starts.size() ? columns_.starts[to] : columns_.total) - bandFirst_;
    // A blank line between sheets, and between files in one stream.
    if (sheets_++ > 0 || options_.followsAnother) output_->put('\n');
    output_->write(name_ + ": " + sc5host::sheetName(sheet.index));
    if (bands_.size() > 1)
      output_->write(" (columns " + columnHeading(first_ + static_cast<int32_t>(from)) + ":" +
                     columnHeading(first_ + static_cast<int32_t>(to) - 1) + ")");
    output_->put('\n');
    if (extent_.cells == 0) {
      output_->write("(no cells)\n");
      return;
    }
    std::string header(gutter_, ' ');
    for (size_t i = from; i < to; ++i) {
      const std::string heading = columnHeading(first_ + static_cast<int32_t>(i));
      header += centred(glyphs(heading), columns_.widths[i]);
    }
    writeLine(header);
  }

  void cell(const sc5host::Cell& cell) override {
    while (cell.row > row_) endRow();
    const int32_t index = cell.column - first_;
    if (cell.kind == CellKind::Empty || index < 0 || index >= static_cast<int32_t>(slots_.size()))
      return;
    fillSlot(slots_[static_cast<size_t>(index)], cell, dateBase_, options_.render,
             columns_.widths[static_cast<size_t>(index)],
             [this](const sc5host::Cell& text) { return cellText(text, dateBase_, options_); });
    filled_.push_back(static_cast<size_t>(index));
  }

  void sheetEnd() override {
    while (row_ < extent_.rows) endRow();
    flushEmptyRows();
  }

  bool anotherPass() override {
    if (++band_ < bands_.size()) return true;
    bandSheet_ = -1;
    return false;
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

  // Column bands [first, end) that each fit in `width` characters with
  // the row numbers (at least one column a band); one band when 0.
  std::vector<std::pair<size_t, size_t>> bandsOf(size_t width) const {
    const size_t count = columns_.widths.size();
    std::vector<std::pair<size_t, size_t>> bands;
    if (width == 0 || count == 0) return {{0, count}};
    for (size_t first = 0; first < count;) {
      size_t end = first + 1;
      size_t used = gutter_ + columns_.widths[first];
      while (end < count && used + columns_.widths[end] <= width) used += columns_.widths[end++];
      bands.emplace_back(first, end);
      first = end;
    }
    return bands;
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
        std::string cells;
        composeRow(cells, slots_, filled_, columns_);
        writeLine(rowNumber(row_) +
                  (bands_.size() > 1 ? columnsOf(cells, bandFirst_, bandColumns_) : cells));
      }
    }
    for (const size_t c : filled_) slots_[c] = GridSlot{};
    filled_.clear();
    ++row_;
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
  GridColumns columns_;
  std::vector<std::pair<size_t, size_t>> bands_;  // column bands of the sheet
  size_t band_ = 0;                               // the one this pass writes
  int bandSheet_ = -1;                            // the sheet the bands are of
  size_t bandFirst_ = 0;                          // its first character in a row
  size_t bandColumns_ = 0;                        // and its characters
  std::vector<GridSlot> slots_;
  std::vector<size_t> filled_;  // slots filled in this row, in column order
  EmptyRows empty_;
};

}  // namespace

std::unique_ptr<FormatWriter> makeGridWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<GridWriter>(output, options);
}

}  // namespace sc5convert
