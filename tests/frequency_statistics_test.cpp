// The frequency table and the column statistics over sheets built with
// sc5build: counts by the text shown, both orders, the rows a filter
// passes, a column of 32 768 distinct texts; every statistic on small
// columns whose answers are known, and the same answers when the pool of
// kept values is too small for one scan.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "column_statistics.h"
#include "column_summary.h"
#include "file_view.h"
#include "frequency.h"
#include "host_file.h"
#include "sc5build/builder.h"
#include "support/built_module.h"

namespace {

using namespace sc5host;
using namespace sc5build;

// A sheet shown by a FileView.
struct Shown {
  explicit Shown(const Bytes& bytes) : view(builtModule(), memoryInput(bytes), Encoding::Cp437) {
    Failure failure;
    EXPECT_TRUE(view.open(failure)) << failure.message;
  }
  FileView view;
};

Bytes errorBody() { return valueBody(numberValue(0, 8)); }

// Column A: texts and numbers with repeats; column B in currency with 2
// decimals, where 1.499 and 1.501 both show "$1.50"; rows 8 and 9 hold
// nothing in A.
Bytes mixedColumn() {
  std::vector<Record> cells;
  const auto at = [&](uint16_t r, Bytes a, Bytes b) {
    cells.push_back(row(r));
    cells.push_back(cellAt(0, a));
    cells.push_back(nextCell(b));
  };
  at(0, labelBody("south"), numberBody(1.499));
  at(1, labelBody("North"), numberBody(1.501));
  at(2, numberBody(10), numberBody(2));
  at(3, labelBody("South"), numberBody(2));
  at(4, labelBody("North"), numberBody(1.5));
  at(5, numberBody(2), numberBody(3));
  at(6, errorBody(), numberBody(3));
  cells.push_back(row(9));
  cells.push_back(cellAt(1, numberBody(4)));
  return singleSheet(cells, 100, 4, {columnFormat(1, 10, 0x20)});
}

std::vector<std::pair<std::string, int64_t>> counted(const FrequencyTable& table) {
  std::vector<std::pair<std::string, int64_t>> out;
  for (const FrequencyEntry& entry : table.entries) out.emplace_back(entry.shown, entry.count);
  return out;
}

using Counts = std::vector<std::pair<std::string, int64_t>>;

TEST(frequency, counts_each_shown_value_in_both_orders) {
  Shown s(mixedColumn());
  FrequencyTable table;
  ASSERT_TRUE(countValues(s.view, 0, RowSet::every(), table));
  EXPECT_EQ(table.rows, 10);
  EXPECT_EQ(table.largest(), 3);
  // By count; equal counts by value: numbers, texts ignoring case (then
  // by their bytes), errors, the empty.
  EXPECT_EQ(
      counted(table),
      (Counts{
          {"", 3}, {"North", 2}, {"2", 1}, {"10", 1}, {"South", 1}, {"south", 1}, {"#ERR", 1}}));
  orderEntries(table, FrequencyOrder::ByValue);
  EXPECT_EQ(
      counted(table),
      (Counts{
          {"2", 1}, {"10", 1}, {"North", 2}, {"South", 1}, {"south", 1}, {"#ERR", 1}, {"", 3}}));

  // Values that show the same are one value shown.
  ASSERT_TRUE(countValues(s.view, 1, RowSet::every(), table));
  EXPECT_EQ(counted(table),
            (Counts{{"$1.50", 3}, {"$2.00", 2}, {"$3.00", 2}, {"", 2}, {"$4.00", 1}}));
}

TEST(frequency, counts_only_the_rows_shown_in_any_order) {
  Shown s(mixedColumn());
  const std::vector<int32_t> rows = {9, 4, 1, 0};  // as a sort may leave them
  FrequencyTable table;
  ASSERT_TRUE(countValues(s.view, 0, RowSet::only(rows), table));
  EXPECT_EQ(table.rows, 4);
  EXPECT_EQ(counted(table), (Counts{{"North", 2}, {"south", 1}, {"", 1}}));
  ASSERT_TRUE(countValues(s.view, 0, RowSet::only({}), table));
  EXPECT_EQ(table.rows, 0);
  EXPECT_TRUE(table.entries.empty());
  EXPECT_EQ(percentText(1, 3), "33.33%");
  EXPECT_EQ(percentText(0, 0), "0.00%");
}

TEST(frequency, a_column_of_32768_distinct_texts_is_one_entry_each) {
  std::vector<Record> cells;
  for (int r = 0; r < kMaxRows; ++r) {
    cells.push_back(row(static_cast<uint16_t>(r)));
    cells.push_back(cellAt(1, labelBody("t" + std::to_string(kMaxRows - r))));
  }
  Shown s(singleSheet(cells, 32768, 4));
  FrequencyTable table;
  ASSERT_TRUE(countValues(s.view, 1, RowSet::every(), table));
  EXPECT_EQ(table.rows, kMaxRows);
  ASSERT_EQ(table.entries.size(), static_cast<size_t>(kMaxRows));
  EXPECT_EQ(table.largest(), 1);
  EXPECT_EQ(table.entries.front().shown, "t1");  // counts all equal: by value
  EXPECT_EQ(table.entries.back().shown, "t9999");
  // Column A is empty all through: one entry.
  ASSERT_TRUE(countValues(s.view, 0, RowSet::every(), table));
  EXPECT_EQ(counted(table), (Counts{{"", kMaxRows}}));
}

TEST(frequency, stops_when_progress_says_so) {
  std::vector<Record> cells;
  for (int r = 0; r < 5000; ++r) {
    cells.push_back(row(static_cast<uint16_t>(r)));
    cells.push_back(cellAt(0, numberBody(r)));
  }
  Shown s(singleSheet(cells, 5000, 4));
  FrequencyTable table;
  EXPECT_FALSE(countValues(s.view, 0, RowSet::every(), table, FrequencyOrder::ByCount,
                           [](int32_t) { return false; }));
  std::vector<ColumnStatistics> statistics;
  EXPECT_EQ(
      columnStatistics(s.view, 0, 0, RowSet::every(), statistics, [](int32_t) { return false; }),
      0);
}

// Columns whose statistics are known: A the textbook 2 4 4 4 5 5 7 9 (mean
// 5, median 4.5, sample deviation sqrt(32 / 7)); B a sum that a plain sum
// loses (1e16 + 1 - 1e16) beside a text, an error and infinity; C texts
// only, D nothing, E one number.
Bytes knownColumns() {
  const double a[] = {2, 4, 4, 4, 5, 5, 7, 9};
  std::vector<Record> cells;
  for (uint16_t r = 0; r < 8; ++r) {
    cells.push_back(row(r));
    cells.push_back(cellAt(0, numberBody(a[r])));
    if (r == 0) cells.push_back(nextCell(numberBody(1e16)));
    if (r == 1) cells.push_back(nextCell(numberBody(1)));
    if (r == 2) cells.push_back(nextCell(numberBody(-1e16)));
    if (r == 3) cells.push_back(nextCell(labelBody("x")));
    if (r == 4) cells.push_back(nextCell(errorBody()));
    if (r == 5) cells.push_back(nextCell(numberBody(std::numeric_limits<double>::infinity())));
    if (r == 6) cells.push_back(nextCell(errorBody()));
    if (r < 3) cells.push_back(cellAt(2, labelBody(r == 1 ? "b" : "a")));
    if (r == 7) cells.push_back(cellAt(4, numberBody(-3.25)));
  }
  return singleSheet(cells, 100, 6);
}

TEST(column_statistics, every_statistic_of_known_columns) {
  Shown s(knownColumns());
  std::vector<ColumnStatistics> all;
  ASSERT_EQ(columnStatistics(s.view, 0, 4, RowSet::every(), all), 1);
  ASSERT_EQ(all.size(), 5u);
  const ColumnStatistics &a = all[0], &b = all[1], &c = all[2], &d = all[3], &e = all[4];
  EXPECT_EQ(a.rows, 8);
  EXPECT_EQ(a.totals.cells, 8);
  EXPECT_EQ(a.totals.numbers, 8);
  EXPECT_EQ(a.distinct, 5);
  EXPECT_EQ(a.totals.minimum, 2);
  EXPECT_EQ(a.totals.maximum, 9);
  EXPECT_EQ(a.totals.sum.value(), 40);
  EXPECT_EQ(a.mean(), 5);
  EXPECT_EQ(a.median, 4.5);
  EXPECT_DOUBLE_EQ(a.deviation, std::sqrt(32.0 / 7.0));

  EXPECT_EQ(b.totals.cells, 7);
  EXPECT_EQ(b.totals.numbers, 3);
  EXPECT_EQ(b.totals.texts, 1);
  EXPECT_EQ(b.errors, 3);
  EXPECT_EQ(b.empties(), 1);
  EXPECT_EQ(b.distinct, 3 + 1 + 2);  // three numbers, a text, #ERR and #INF
  EXPECT_EQ(b.totals.sum.value(), 1);
  EXPECT_EQ(b.median, 1);

  EXPECT_EQ(c.totals.texts, 3);
  EXPECT_EQ(c.distinct, 2);
  EXPECT_EQ(c.totals.numbers, 0);
  EXPECT_TRUE(std::isnan(c.deviation));
  EXPECT_EQ(d.totals.cells, 0);
  EXPECT_EQ(d.empties(), 8);
  EXPECT_EQ(d.distinct, 0);
  EXPECT_EQ(e.median, -3.25);
  EXPECT_TRUE(std::isnan(e.deviation));  // one number has no sample deviation

  // The table's texts: the numbers' in the column's format, empty where
  // there are no numbers (or too few for a deviation).
  EXPECT_EQ(statisticsRow(a, 0), (std::vector<std::string>{"A", "8", "8", "0", "0", "0", "5", "2",
                                                           "9", "40", "5", "4.5", "2.138089935"}));
  EXPECT_EQ(statisticsRow(c, 0),
            (std::vector<std::string>{"C", "3", "0", "3", "5", "0", "2", "", "", "", "", "", ""}));
  EXPECT_EQ(statisticsRow(e, 0).back(), "");
}

TEST(column_statistics, over_the_rows_shown) {
  Shown s(knownColumns());
  const std::vector<int32_t> rows = {7, 0, 3};  // 2, 4 and 9 in A
  std::vector<ColumnStatistics> all;
  ASSERT_EQ(columnStatistics(s.view, 0, 1, RowSet::only(rows), all), 1);
  EXPECT_EQ(all[0].rows, 3);
  EXPECT_EQ(all[0].totals.sum.value(), 15);
  EXPECT_EQ(all[0].median, 4);
  EXPECT_EQ(all[1].totals.cells, 2);  // 1e16 and "x"
  EXPECT_EQ(all[1].empties(), 1);
}

bool same(const ColumnStatistics& a, const ColumnStatistics& b) {
  const auto equal = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  return a.column == b.column && a.rows == b.rows && a.totals.cells == b.totals.cells &&
         a.totals.numbers == b.totals.numbers && a.totals.texts == b.totals.texts &&
         a.errors == b.errors && a.distinct == b.distinct &&
         equal(a.totals.sum.value(), b.totals.sum.value()) &&
         equal(a.totals.minimum, b.totals.minimum) && equal(a.totals.maximum, b.totals.maximum) &&
         equal(a.median, b.median) && equal(a.deviation, b.deviation);
}

// A pool too small for the sheet's values: the columns it ran out for are
// read again, in as many scans as it takes, and every answer is the same
// as when they all fit.
TEST(column_statistics, a_small_pool_takes_more_scans_and_gives_the_same) {
  std::vector<Record> cells;
  for (int r = 0; r < 3000; ++r) {
    cells.push_back(row(static_cast<uint16_t>(r)));
    for (uint8_t c = 0; c < 6; ++c) {
      if ((r + c) % 7 == 0) continue;
      const Bytes body = c % 3 == 2 ? labelBody("v" + std::to_string(r % (50 + c)))
                                    : numberBody(std::sin(r * (c + 1)) * 1000.0);
      cells.push_back(cellAt(c, body));
    }
  }
  Shown s(singleSheet(cells, 3000, 8));
  std::vector<ColumnStatistics> whole, pieces, tiny;
  ASSERT_EQ(columnStatistics(s.view, 0, 7, RowSet::every(), whole), 1);
  const int scans = columnStatistics(s.view, 0, 7, RowSet::every(), pieces, nullptr, 6000);
  EXPECT_GT(scans, 2);
  // Smaller than one column: after a first scan that keeps none whole, a
  // column a scan.
  EXPECT_EQ(columnStatistics(s.view, 0, 7, RowSet::every(), tiny, nullptr, 1), 7);
  ASSERT_EQ(pieces.size(), whole.size());
  ASSERT_EQ(tiny.size(), whole.size());
  for (size_t c = 0; c < whole.size(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(same(pieces[c], whole[c]));
    EXPECT_TRUE(same(tiny[c], whole[c]));
  }
  EXPECT_GT(whole[0].distinct, 2000);
  EXPECT_EQ(whole[2].distinct, 52);
}

// Enough values for the columns to be finished on several threads: the
// same answers as one column a scan, on one.
TEST(column_statistics, columns_finished_side_by_side_give_what_one_at_a_time_gives) {
  std::vector<Record> cells;
  for (int r = 0; r < kMaxRows; ++r) {
    cells.push_back(row(static_cast<uint16_t>(r)));
    for (uint8_t c = 0; c < 5; ++c)
      cells.push_back(cellAt(c, c == 4 ? labelBody("t" + std::to_string(r % 977))
                                       : numberBody(std::cos(r * 0.37 + c) * (r % 101))));
  }
  Shown s(singleSheet(cells, 32768, 6));
  std::vector<ColumnStatistics> together, apart;
  ASSERT_EQ(columnStatistics(s.view, 0, 4, RowSet::every(), together), 1);
  // A block is all a pool of one slot holds: the first scan keeps no
  // column whole, then each has a scan of its own.
  ASSERT_EQ(columnStatistics(s.view, 0, 4, RowSet::every(), apart, nullptr, 1), 6);
  for (size_t c = 0; c < together.size(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(same(together[c], apart[c]));
  }
  EXPECT_EQ(together[4].distinct, 977);
}

}  // namespace
