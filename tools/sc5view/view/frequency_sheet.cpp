// The frequency table of the cursor's column as a sheet of its own: each
// value shown with its count, its percent of the rows and a bar, by count
// or by value.
#include "host/cell_ref.h"
#include "host/frequency.h"
#include "host/row_filter.h"
#include "table_sheet.h"
#include "viewer.h"

namespace sc5view {

using sc5host::columnHeading;
using sc5host::FrequencyOrder;
using sc5host::FrequencyTable;

namespace {

constexpr size_t kBarWidth = 30;  // the bar of the most frequent value

void fillRows(const FrequencyTable& table, TableSheet& sheet) {
  const int64_t largest = std::max<int64_t>(1, table.largest());
  sheet.rows.clear();
  sheet.rows.reserve(table.entries.size());
  for (const sc5host::FrequencyEntry& entry : table.entries) {
    const auto bar = static_cast<size_t>(
        (static_cast<double>(entry.count) * kBarWidth + static_cast<double>(largest) / 2) /
        static_cast<double>(largest));
    sheet.rows.push_back({entry.shown, std::to_string(entry.count),
                          sc5host::percentText(entry.count, table.rows),
                          std::string(std::max<size_t>(bar, 1), '*')});
  }
}

}  // namespace

void Viewer::frequency() {
  const int32_t column = column_;
  const std::string name = columnHeading(column);
  FrequencyTable table;
  FrequencyOrder order = FrequencyOrder::ByCount;
  // Of the rows shown, in whatever order they are shown.
  const std::vector<int32_t>* shown = shownOrder();
  const sc5host::RowSet rows =
      shown != nullptr ? sc5host::RowSet::only(*shown) : sc5host::RowSet::every();
  const bool done = sc5host::countValues(*view_, column, rows, table, order,
                                         progress("Counting the values of column " + name));
  cached_ = false;  // the reading moved
  if (!done) {
    say("Stopped counting the values of column " + name);
    return;
  }
  TableSheet sheet;
  sheet.columns = {{"value"}, {"count", true}, {"percent", true}, {"bar", false, kBarWidth}};
  sheet.ends = {'o', kEnter};
  for (;;) {
    const bool byCount = order == FrequencyOrder::ByCount;
    fillRows(table, sheet);
    sheet.title = "Frequency of column " + name + " in " + sheetName() + ": " +
                  std::to_string(table.entries.size()) + " values in " +
                  std::to_string(table.rows) + (shown != nullptr ? " rows shown" : " rows") +
                  ", by " + (byCount ? "count" : "value");
    sheet.hint = std::string(byCount ? "o by value" : "o by count") + "  Enter its rows  Esc back";
    const Key key = showTable(sheet);
    if (key == kEnter && !table.entries.empty()) {
      // Back to the sheet, keeping the rows that show the value.
      sc5host::RowCondition condition;
      condition.column = column;
      condition.test = sc5host::RowCondition::Test::ShownEquals;
      condition.text = table.entries[sheet.row].shown;
      addFilter(condition);
      return;
    }
    if (key != 'o') return;
    // The cursor stays on its value.
    const std::string at = sheet.rows.empty() ? std::string() : sheet.rows[sheet.row][0];
    order = byCount ? FrequencyOrder::ByValue : FrequencyOrder::ByCount;
    sc5host::orderEntries(table, order);
    for (size_t i = 0; i < table.entries.size(); ++i)
      if (table.entries[i].shown == at) sheet.row = i;
  }
}

}  // namespace sc5view
