// Counting a column's shown values.
#include "frequency.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "row_order.h"
#include "shown.h"

namespace sc5host {

namespace {

// Where a kind of value stands in the by-value order.
int rank(CellKind kind) {
  switch (kind) {
    case CellKind::Number: return 0;
    case CellKind::Text: return 1;
    case CellKind::Empty: return 3;
    default: return 2;  // errors, infinities, not-a-numbers
  }
}

}  // namespace

int64_t FrequencyTable::largest() const {
  int64_t most = 0;
  for (const FrequencyEntry& entry : entries) most = std::max(most, entry.count);
  return most;
}

// Rank decides first, then the value for numbers or compareTexts for texts. Numbers 2 and 10 sort
// as 2, 10, though as shown text "10" would come first.
bool valueBefore(const FrequencyEntry& a, const FrequencyEntry& b) {
  const int ra = rank(a.cell.kind), rb = rank(b.cell.kind);
  if (ra != rb) return ra < rb;
  if (a.cell.kind == CellKind::Number && a.cell.value != b.cell.value)
    return a.cell.value < b.cell.value;
  if (a.cell.kind == CellKind::Text) {
    if (const int order = compareTexts(a.shown, b.shown); order != 0) return order < 0;
  }
  // Settles what is still equal. Entries made by countValues have distinct shown texts, so no two
  // tie and the unstable std::sort still gives one definite order.
  return a.shown < b.shown;
}

void orderEntries(FrequencyTable& table, FrequencyOrder order) {
  if (order == FrequencyOrder::ByValue) {
    std::sort(table.entries.begin(), table.entries.end(), valueBefore);
    return;
  }
  std::sort(table.entries.begin(), table.entries.end(),
            [](const FrequencyEntry& a, const FrequencyEntry& b) {
              return a.count != b.count ? a.count > b.count : valueBefore(a, b);
            });
}

bool countValues(FileView& view, int32_t column, const RowSet& shown, FrequencyTable& table,
                 FrequencyOrder order, const FileView::Progress& progress) {
  table = {};
  table.column = column;
  const int32_t dateBase = view.sheetStart().dateBase;
  // Keyed by the text shown: a text and a number showing the same are one
  // value shown.
  std::unordered_map<std::string, size_t> index;
  int64_t cells = 0;
  const FileView::Visitor visit = [&](const Cell& cell) {
    if (cell.column != column) return true;
    ++cells;
    ViewCell viewed = view.viewCell(cell);
    std::string text = shownText(viewed, dateBase);
    // The size offered is the index a new entry will get; a text already present keeps its old
    // index.
    const auto [at, added] = index.try_emplace(std::move(text), table.entries.size());
    // Only the first cell showing a text is kept, and later ones just raise the count.
    if (added) table.entries.push_back({at->first, std::move(viewed), 0});
    ++table.entries[at->second].count;
    return true;
  };
  // On false the table stays partly filled: empty cells are not added and the entries are not
  // ordered.
  if (!scanRowSet(view, shown, visit, progress, table.rows)) return false;
  // The scan visits stored cells only, so the rest are found by subtraction: 10 rows with 7 cells
  // in the column leave 3 empty.
  if (const int64_t empty = table.rows - cells; empty > 0) {
    // A stored cell that shows the empty text already has this entry, and the empty rows join it.
    const auto [at, added] = index.try_emplace(std::string(), table.entries.size());
    if (added) table.entries.push_back({std::string(), ViewCell{}, 0});
    table.entries[at->second].count += empty;
  }
  orderEntries(table, order);
  return true;
}

std::string percentText(int64_t count, int64_t rows) {
  // Avoids dividing by zero when no row was counted.
  if (rows <= 0) return "0.00%";
  char text[32];
  // Each percent is rounded alone, so a column's percents may not add up to 100: three values at 1
  // of 3 rows give 99.99.
  std::snprintf(text, sizeof text, "%.2f%%",
                100.0 * static_cast<double>(count) / static_cast<double>(rows));
  return text;
}

}  // namespace sc5host
