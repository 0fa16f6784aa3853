// The rows a conversion writes: --rows read, and a sheet's plan made.
#include "row_plan.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace sc5convert {

namespace {

// A row number from 1 to the grid's last; false for anything else.
bool parseRow(std::string_view text, int32_t& row) {
  // The end check refuses trailing characters ("12x"), the error code refuses empty text and
  // numbers too big for int32_t, and the bounds refuse 0 and negatives. `row` is written only on
  // success.
  int32_t value = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failed != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > sc5host::kGridRows)
    return false;
  // The user counts from 1, the sheet from 0: "5" gives 4.
  row = value - 1;
  return true;
}

// The cells of the columns a choice names, kept as the view keeps them,
// and the plan made of them.
class ChosenRows : public PlanMaker {
 public:
  // Gives each column named by a condition or key one slot, in order of first mention: a condition
  // on column 2 with keys 2 and 1 puts column 2 in slot 0 and column 1 in slot 1.
  ChosenRows(const RowChoice& choice, sc5host::Encoding encoding)
      : choice_(choice), encoding_(encoding) {
    // Zero is a real slot, so unnamed columns must be set to -1.
    slots_.fill(-1);
    const auto name = [&](int32_t column) {
      if (column < 0 || column >= static_cast<int32_t>(slots_.size())) return;
      int& slot = slots_[static_cast<size_t>(column)];
      if (slot < 0) slot = static_cast<int>(columns_++);
    };
    for (const sc5host::RowCondition& condition : choice.conditions) name(condition.column);
    for (const sc5host::SortKey& key : choice.keys) name(key.column);
  }

  // Starts afresh for each sheet, so that one maker can serve several in turn without rows of the
  // last one showing through.
  void sheetStart(const sc5host::SheetStart& start) override {
    dateBase_ = start.dateBase;
    lastRow_ = -1;
    cells_.assign(columns_, {});
  }
  void cell(const sc5host::Cell& cell) override {
    if (cell.kind == sc5host::CellKind::Empty || cell.row < 0 || cell.row >= sc5host::kGridRows)
      return;
    // Counted before the column is looked up: a row whose only cells lie in unnamed columns still
    // belongs to the sheet and can be in the plan.
    lastRow_ = std::max(lastRow_, cell.row);
    const int slot = slotOf(cell.column);
    if (slot < 0) return;
    std::vector<sc5host::ViewCell>& column = cells_[static_cast<size_t>(slot)];
    // Columns grow only as far as their last cell; rows skipped on the way hold default cells, and
    // at() answers for rows beyond.
    if (column.size() <= static_cast<size_t>(cell.row))
      column.resize(static_cast<size_t>(cell.row) + 1);
    sc5host::ViewCell& kept = column[static_cast<size_t>(cell.row)];
    kept.kind = cell.kind;
    kept.alignment = cell.alignment;
    kept.value = cell.value;
    kept.display = cell.display;
    kept.text.clear();
    if (cell.kind == sc5host::CellKind::Text) sc5host::appendUtf8(kept.text, cell.text, encoding_);
  }
  sc5host::SinkNeeds needs() const override { return {false, false}; }
  bool reorders() const override { return !choice_.keys.empty(); }

  // To be called after the sheet's cells have come. Filters the rows first, sorts the survivors,
  // then puts the header row in front, so that it is neither filtered nor sorted.
  std::vector<int32_t> plan() override {
    std::vector<int32_t> rows;
    // With header row 2, span 0 to 9 and last stored row 6, the candidates are 3 to 6. Without a
    // header, -1 + 1 leaves the span's start alone; on an empty sheet `last` is -1 and no row is
    // tried.
    const int32_t first = std::max(choice_.span.first, choice_.headerRow + 1);
    const int32_t last = std::min(choice_.span.last, lastRow_);
    std::vector<sc5host::PreparedCondition> prepared;
    // Prepared anew for each plan, because the date base comes from the sheet.
    for (const sc5host::RowCondition& condition : choice_.conditions) {
      std::string error;  // the planner prepared each once already
      if (std::optional<sc5host::PreparedCondition> ready =
              sc5host::prepareCondition(condition, dateBase_, error))
        prepared.push_back(std::move(*ready));
      else
        return header();
    }
    for (int32_t row = first; row <= last; ++row) {
      bool kept = true;
      for (const sc5host::PreparedCondition& condition : prepared) {
        bool tooCostly = false;
        kept = kept &&
               sc5host::meets(condition, at(condition.condition.column, row), dateBase_, tooCostly);
      }
      if (kept) rows.push_back(row);
    }
    if (!choice_.keys.empty()) {
      std::vector<sc5host::KeyColumn> keys;
      for (const sc5host::SortKey& key : choice_.keys) {
        sc5host::KeyColumn& values = keys.emplace_back();
        // Indexed by sheet row from 0, not by place in `rows`, so rows filtered out have values
        // here too.
        values.reserve(static_cast<size_t>(lastRow_ + 1));
        for (int32_t row = 0; row <= lastRow_; ++row) {
          const sc5host::ViewCell& cell = at(key.column, row);
          values.push_back(sc5host::sortValue(cell.kind, cell.alignment, cell.value, cell.text));
        }
      }
      rows = sc5host::sortRows(rows, choice_.keys, keys);
    }
    std::vector<int32_t> plan = header();
    plan.insert(plan.end(), rows.begin(), rows.end());
    return plan;
  }

 private:
  int slotOf(int32_t column) const {
    return column >= 0 && column < static_cast<int32_t>(slots_.size())
               ? slots_[static_cast<size_t>(column)]
               : -1;
  }
  // A column without a slot, or a row past the column's last kept cell, reads as the shared empty
  // cell.
  const sc5host::ViewCell& at(int32_t column, int32_t row) const {
    static const sc5host::ViewCell empty;
    const int slot = slotOf(column);
    if (slot < 0) return empty;
    const std::vector<sc5host::ViewCell>& cells = cells_[static_cast<size_t>(slot)];
    return static_cast<size_t>(row) < cells.size() ? cells[static_cast<size_t>(row)] : empty;
  }
  std::vector<int32_t> header() const {
    return choice_.headerRow >= 0 ? std::vector<int32_t>{choice_.headerRow}
                                  : std::vector<int32_t>{};
  }

  RowChoice choice_;
  sc5host::Encoding encoding_;
  std::array<int, 256> slots_{};  // by column: its cells' place in cells_, -1 when not kept
  size_t columns_ = 0;
  std::vector<std::vector<sc5host::ViewCell>> cells_;  // by slot, by row
  int32_t dateBase_ = 0;
  int32_t lastRow_ = -1;  // the last row holding a stored cell
};

}  // namespace

std::unique_ptr<PlanMaker> planMaker(const RowChoice& choice, sc5host::Encoding encoding) {
  return std::make_unique<ChosenRows>(choice, encoding);
}

bool parseRowSpan(std::string_view text, RowSpan& span, std::string& error) {
  const size_t colon = text.find(':');
  // Read into a local whose `last` defaults to the grid's last row, which is what "5:" keeps;
  // "5:900" gives 4 to 899. `span` stays untouched on failure.
  RowSpan read;
  const bool ok = colon != std::string_view::npos && colon > 0 &&
                  parseRow(text.substr(0, colon), read.first) &&
                  (colon + 1 == text.size() || parseRow(text.substr(colon + 1), read.last));
  if (!ok) {
    error = "--rows: not a range of rows 1 to " + std::to_string(sc5host::kGridRows) +
            ", as 5:900 or 5: (to the end): " + std::string(text);
    return false;
  }
  if (read.last < read.first) {
    error = "--rows: the range ends before it begins: " + std::string(text);
    return false;
  }
  span = read;
  return true;
}

std::vector<int32_t> planRows(const RowChoice& choice) {
  std::vector<int32_t> plan;
  if (choice.headerRow >= 0) plan.push_back(choice.headerRow);
  const int32_t first = std::max(choice.span.first, choice.headerRow + 1);
  // A header below the span makes the count negative (header 9, span to 4: -5); unclamped, the
  // cast to size_t would ask for a huge reserve.
  plan.reserve(plan.size() + static_cast<size_t>(std::max(0, choice.span.last - first + 1)));
  for (int32_t row = first; row <= choice.span.last; ++row) plan.push_back(row);
  return plan;
}

// Strictly rising, so a repeated row counts as out of order; empty and one-row plans are in order.
// A sort that happens to leave rows rising also passes, and is then written in one pass.
bool inFileOrder(const std::vector<int32_t>& plan) {
  for (size_t i = 1; i < plan.size(); ++i)
    if (plan[i] <= plan[i - 1]) return false;
  return true;
}

}  // namespace sc5convert
