// The column summary and its lines.
#include "column_summary.h"

#include <cstring>
#include <unordered_set>

#include "cell_ref.h"

namespace sc5host {

bool summarizeColumn(sc5host::FileView& view, int32_t column, ColumnSummary& summary,
                     const sc5host::FileView::Progress& progress,
                     const std::vector<int32_t>* rows) {
  summary = {};
  summary.column = column;
  // Values by kind and content: numbers by their bits, texts by their bytes.
  std::unordered_set<std::string> seen;
  std::string key;
  const sc5host::FileView::Visitor visit = [&](const sc5host::Cell& cell) {
    if (cell.column != column) return true;
    summary.totals.add(cell);
    if (cell.kind != CellKind::Text && cell.kind != CellKind::Number) ++summary.others;
    if (summary.moreDistinct) return true;
    key.assign(1, static_cast<char>(cell.kind));
    if (cell.kind == CellKind::Text) {
      key.append(cell.text);
    } else {
      char bits[sizeof cell.value];
      std::memcpy(bits, &cell.value, sizeof bits);
      key.append(bits, sizeof bits);
    }
    if (seen.size() == kDistinctBound && !seen.contains(key)) {
      summary.moreDistinct = true;
      seen.clear();
      return true;
    }
    seen.insert(key);
    return true;
  };
  const sc5host::FileView::ScanEnd end = rows != nullptr
                                             ? view.scanRows(*rows, visit, progress)
                                             : view.scan(0, sc5host::kMaxRows, visit, progress);
  if (end == sc5host::FileView::ScanEnd::Interrupted) return false;
  summary.distinct = summary.moreDistinct ? kDistinctBound : seen.size();
  summary.rows = rows != nullptr ? static_cast<int32_t>(rows->size()) : view.rowsSeen();
  summary.listed = rows != nullptr;
  return true;
}

std::vector<std::string> summaryLines(const ColumnSummary& s, const std::string& sheet,
                                      int32_t dateBase) {
  const Totals& t = s.totals;
  std::vector<std::string> lines;
  lines.push_back("Column " + columnHeading(s.column) + " of " + sheet +
                  (s.listed ? ", the " + std::to_string(s.rows) + " rows shown"
                            : ", rows 1 to " + std::to_string(s.rows)));
  lines.emplace_back();
  const auto line = [&](const char* name, const std::string& value) {
    std::string text = name;
    text.resize(12, ' ');
    lines.push_back(text + value);
  };
  line("cells", std::to_string(t.cells));
  line("numbers", std::to_string(t.numbers));
  line("texts", std::to_string(t.texts));
  if (s.others > 0) line("other values", std::to_string(s.others));
  line("empty", std::to_string(s.empties()));
  line("distinct", (s.moreDistinct ? "more than " : "") + std::to_string(s.distinct));
  if (t.numbers > 0) {
    line("minimum", totalText(t, t.minimum, dateBase));
    line("maximum", totalText(t, t.maximum, dateBase));
    line("sum", totalText(t, t.sum.value(), dateBase, true));
    line("mean", totalText(t, t.sum.value() / static_cast<double>(t.numbers), dateBase));
  }
  return lines;
}

}  // namespace sc5host
