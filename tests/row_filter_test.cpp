// Row conditions: comparisons read as users type them (operators, numbers,
// ISO dates and times, texts, quotes), the rule between numbers and texts,
// equal values, matches within the find's limits, and the filter of a
// sheet's rows by one scan, conditions combined.
#include "row_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host_file.h"
#include "sc5build/builder.h"
#include "support/built_module.h"

namespace {

using sc5host::CellKind;
using sc5host::RowCondition;
using sc5host::ViewCell;

// Ties serials to Julian day numbers: a serial is the day number minus this base plus 61. The base
// is itself the day number of 1 March 1900, so the case "= 1900-03-01" meets the number 61.
constexpr int32_t kDateBase = 2415080;  // 1 March 1900, serial 61

ViewCell number(double value) {
  ViewCell cell;
  cell.kind = CellKind::Number;
  cell.value = value;
  return cell;
}
ViewCell text(const char* t) {
  ViewCell cell;
  cell.kind = CellKind::Text;
  cell.text = t;
  return cell;
}
// Infinity and NaN carry the matching double as well as the kind, so a comparison that looked at
// the value alone would be caught: infinity is greater than 0 by value, yet "> 0" is expected not
// to meet it. The other kinds keep the default value.
ViewCell other(CellKind kind) {
  ViewCell cell;
  cell.kind = kind;
  if (kind == CellKind::Infinity) cell.value = std::numeric_limits<double>::infinity();
  if (kind == CellKind::NotANumber) cell.value = std::numeric_limits<double>::quiet_NaN();
  return cell;
}

// Takes a comparison through the same three steps as the filter: parse, prepare, test. Column 0 is
// a filler, because the cell is handed straight to meets() and no sheet is looked up. The costly
// flag is dropped here; the tests of matches check it.
bool meetsTyped(const char* typed, const ViewCell& cell) {
  std::string error;
  const auto condition = sc5host::parseComparison(0, typed, error);
  EXPECT_TRUE(condition) << error;
  const auto prepared = sc5host::prepareCondition(*condition, kDateBase, error);
  EXPECT_TRUE(prepared) << error;
  bool costly = false;
  return sc5host::meets(*prepared, cell, kDateBase, costly);
}

TEST(row_filter, comparisons_as_typed) {
  struct Case {
    const char* typed;
    ViewCell cell;
    bool meets;
  };
  // 2026-01-01 is Julian day 2461042, and 2461042 - 2415080 + 61 = 46023. The fraction of a serial
  // is the time of day: adding 0.25 gives 06:00, one second short of the 06:00:01 in the case
  // below, and 12:00 alone is 0.5.
  const double newYear = 46023;  // 2026-01-01
  const Case cases[] = {
      {"> 1000", number(1000.5), true},
      {">1000", number(1000), false},
      {">= 1000", number(1000), true},
      {"<1e3", number(999), true},
      {"= -2.5", number(-2.5), true},
      {"== +3", number(3), true},
      {"!= 0", number(0), false},
      {"!= 0", number(1), true},
      {"<> 0", number(1), true},
      // A number never meets a text, or a text a number, but for !=.
      {"> 1000", text("5000"), false},
      {"= 5000", text("5000"), false},
      {"!= 0", text("zero"), true},
      {"!= 0", other(CellKind::Empty), true},
      {"!= 0", other(CellKind::Error), true},
      {"< 0", other(CellKind::Empty), false},
      {"< 0", other(CellKind::Error), false},
      {"> 0", other(CellKind::Infinity), false},
      {"< 0", other(CellKind::NotANumber), false},
      // Dates and times by their serial.
      {"<= 2026-01-01", number(newYear), true},
      {"< 2026-01-01", number(newYear), false},
      {"> 2025-12-31", number(newYear), true},
      {"< 2026-01-01 12:00", number(newYear + 0.25), true},
      {"> 2026-01-01T06:00:01", number(newYear + 0.25), false},
      {"> 12:00", number(0.75), true},
      {"< 12:00", number(0.75), false},
      {"= 1900-03-01", number(61), true},
      // Not dates: texts, so a number cell compares by what it shows.
      {"= 2026-02-30", number(newYear), false},
      {"= 2026-13-01", text("2026-13-01"), true},
      // Texts regardless of case, in the sort's order; an empty cell meets none.
      {"= abc", text("ABC"), true},
      {"= abc", text("abcd"), false},
      {"< m", text("Apple"), true},
      {"< m", text("zoo"), false},
      {">= m", text("M"), true},
      {"< m", other(CellKind::Empty), false},
      {"!= abc", other(CellKind::Empty), true},
      {"= #ERR", other(CellKind::Error), true},
      // Quotes make a text of a number: the cell's shown text compares.
      {"= \"1000\"", number(1000), true},
      {"= \"1000\"", text("1000"), true},
      {"> \"a\"", number(5), false},  // "5" sorts before "a"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " on " +
                 (c.cell.kind == CellKind::Text ? c.cell.text : std::to_string(c.cell.value)));
    EXPECT_EQ(meetsTyped(c.typed, c.cell), c.meets);
  }
}

// A comparison needs a known operator at its start and an operand after it; blanks do not count as
// an operand, as ">= " shows. The match operator "~" is refused here although parseCondition takes
// it after a column. Each refusal must also leave a message.
TEST(row_filter, what_is_no_comparison_is_refused) {
  for (const char* typed : {"", "1000", "=", ">= ", "~x", "=> 3", "abc"}) {
    SCOPED_TRACE(typed);
    std::string error;
    EXPECT_FALSE(sc5host::parseComparison(0, typed, error));
    EXPECT_FALSE(error.empty());
  }
}

// Columns come out counted from 0, with letters read as base 26 digits from A = 1: AB is 1 * 26 +
// 2 - 1 = 27. IW would be 9 * 26 + 23 - 1 = 256, one past the last column IV (255), so it is
// refused.
TEST(row_filter, conditions_with_a_column_for_the_command_line) {
  struct Case {
    const char* typed;
    bool valid;
    int32_t column = 0;
    RowCondition::Test test = RowCondition::Test::Compare;
    // The condition written back in one normal form: the column in capitals, "==" as "=", "<>" as
    // "!=", and single blanks around the operator. In "B ~ ~x" the first "~" is the operator and
    // the second belongs to the stored text, where it marks a regular expression.
    const char* words = "";
  };
  const Case cases[] = {
      {"C > 1000", true, 2, RowCondition::Test::Compare, "C > 1000"},
      {"c>=2026-01-01", true, 2, RowCondition::Test::Compare, "C >= 2026-01-01"},
      {"AB == x y", true, 27, RowCondition::Test::Compare, "AB = x y"},
      {"B <> 0", true, 1, RowCondition::Test::Compare, "B != 0"},
      {"B ~ ^a.*z$", true, 1, RowCondition::Test::Matches, "B ~ ~^a.*z$"},
      {"B~x", true, 1, RowCondition::Test::Matches, "B ~ ~x"},
      {"> 3", false},
      {"C1 > 3", false},
      {"IW > 3", false},
      {"C", false},
      {"C 3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string error;
    const auto condition = sc5host::parseCondition(c.typed, error);
    ASSERT_EQ(condition.has_value(), c.valid) << error;
    // A refused condition holds no value, so the checks below must not reach it.
    if (!c.valid) continue;
    EXPECT_EQ(condition->column, c.column);
    EXPECT_EQ(condition->test, c.test);
    EXPECT_EQ(sc5host::conditionText(*condition, kDateBase), c.words);
  }
}

// SameValue is stricter than the typed "=": it compares the kind first, then numbers exactly and
// texts with their case. An empty cell therefore differs from an empty text, and NaN equals NaN by
// kind, although the two doubles would compare unequal.
TEST(row_filter, equal_values_are_of_the_same_kind) {
  struct Case {
    const char* what;
    ViewCell value;
    ViewCell cell;
    bool meets;
  };
  const Case cases[] = {
      {"same number", number(650), number(650), true},
      {"other number", number(650), number(650.0000001), false},
      {"number and its text", number(650), text("650"), false},
      {"same text", text("Abc"), text("Abc"), true},
      {"text of other case", text("Abc"), text("abc"), false},
      {"empty", other(CellKind::Empty), other(CellKind::Empty), true},
      {"empty and empty text", other(CellKind::Empty), text(""), false},
      {"error", other(CellKind::Error), other(CellKind::Error), true},
      {"error and nan", other(CellKind::Error), other(CellKind::NotANumber), false},
      {"nan", other(CellKind::NotANumber), other(CellKind::NotANumber), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RowCondition condition;
    condition.test = RowCondition::Test::SameValue;
    condition.cell = c.value;
    std::string error;
    const auto prepared = sc5host::prepareCondition(condition, kDateBase, error);
    ASSERT_TRUE(prepared);
    bool costly = false;
    EXPECT_EQ(sc5host::meets(*prepared, c.cell, kDateBase, costly), c.meets);
  }
}

// Matches looks for the text anywhere in what the cell shows, regardless of case; a leading "~"
// makes the rest a regular expression, so "~^p.*e$" finds "Pineapple". ShownEquals compares the
// whole shown text and does mind case. An empty cell shows an empty text, which "~^$" matches.
TEST(row_filter, matches_and_shown_texts_use_what_the_grid_shows) {
  struct Case {
    RowCondition::Test test;
    const char* text;
    ViewCell cell;
    bool meets;
  };
  const Case cases[] = {
      {RowCondition::Test::Matches, "app", text("Pineapple"), true},
      {RowCondition::Test::Matches, "~^p.*e$", text("Pineapple"), true},
      {RowCondition::Test::Matches, "~^a", text("Pineapple"), false},
      {RowCondition::Test::Matches, "~^65", number(650), true},
      {RowCondition::Test::Matches, "~^$", other(CellKind::Empty), true},
      {RowCondition::Test::Matches, "ERR", other(CellKind::Error), true},
      {RowCondition::Test::ShownEquals, "650", number(650), true},
      {RowCondition::Test::ShownEquals, "Pineapple", text("pineapple"), false},
      {RowCondition::Test::ShownEquals, "", other(CellKind::Empty), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RowCondition condition;
    condition.test = c.test;
    condition.text = c.text;
    std::string error;
    const auto prepared = sc5host::prepareCondition(condition, kDateBase, error);
    ASSERT_TRUE(prepared) << error;
    bool costly = false;
    EXPECT_EQ(sc5host::meets(*prepared, c.cell, kDateBase, costly), c.meets);
    EXPECT_FALSE(costly);
  }
  // An unclosed group is refused when the condition is prepared, before any cell is tested, so a
  // bad pattern gives one message instead of a failure per row.
  RowCondition broken;
  broken.test = RowCondition::Test::Matches;
  broken.text = "~(";
  std::string error;
  EXPECT_FALSE(sc5host::prepareCondition(broken, kDateBase, error));
  EXPECT_NE(error.find("regular expression"), std::string::npos);
}

TEST(row_filter, a_regex_past_its_bound_meets_nothing_and_is_counted) {
  RowCondition condition;
  condition.test = RowCondition::Test::Matches;
  // Nested repeats make a backtracking search explode: a run of n letters splits into groups in
  // 2^(n-1) ways, 16 for five letters, doubling with each further one. The "!" at the end of the
  // cell's text keeps "$" from matching after the run, so every split would be tried.
  condition.text = "~(a+)+$";
  std::string error;
  const auto prepared = sc5host::prepareCondition(condition, kDateBase, error);
  ASSERT_TRUE(prepared) << error;
  bool costly = false;
  EXPECT_FALSE(sc5host::meets(*prepared, text("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!"),
                              kDateBase, costly));
  // The flag is what tells a search that was given up from a plain mismatch, since meets() answers
  // false to both.
  EXPECT_TRUE(costly);
}

// A sheet of 8 rows: A a name, B an amount, C a third column; row 6 has
// nothing in B, row 7 nothing at all.
sc5build::Bytes sheet() {
  using namespace sc5build;
  const char* names[] = {"pear", "Apple", "fig", "apple", "kiwi", "plum", "date"};
  // One amount fewer than there are names: the test r < 6 below keeps row 6 from reading past the
  // end and leaves its B position empty.
  const double amounts[] = {1200, 50, 1000, 3000, -5, 1000};
  std::vector<Record> cells;
  for (uint16_t r = 0; r < 7; ++r) {
    // The row record comes before its cells, because a cell names its column but not its row.
    cells.push_back(row(r));
    cells.push_back(cellAt(0, labelBody(names[r])));
    if (r < 6) cells.push_back(cellAt(1, numberBody(amounts[r])));
    cells.push_back(cellAt(2, numberBody(r)));
  }
  return singleSheet(cells, 8, 3);
}

TEST(row_filter, rows_meeting_every_condition_in_the_order_given) {
  struct Case {
    const char* what;
    std::vector<const char*> conditions;  // as the command line reads them
    // The rows handed to the filter, in the order the caller shows them; the result must keep that
    // order. With "B > 0", {5, 3, 0, 7, 1} loses just row 7, whose B is empty, and is not sorted.
    std::vector<int32_t> rows;
    std::vector<int32_t> kept;
  };
  const Case cases[] = {
      {"one comparison", {"B >= 1000"}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 2, 3, 5}},
      {"two combine", {"B >= 1000", "A ~ ^p"}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 5}},
      {"texts regardless of case", {"A = apple"}, {0, 1, 2, 3, 4, 5, 6, 7}, {1, 3}},
      {"empty positions meet != only", {"B != 1000"}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 3, 4, 6, 7}},
      {"a sorted subset keeps its order", {"B > 0"}, {5, 3, 0, 7, 1}, {5, 3, 0, 1}},
      {"no condition", {}, {4, 2}, {4, 2}},
      {"no rows", {"B > 0"}, {}, {}},
  };
  const sc5build::Bytes bytes = sheet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sc5host::FileView view(builtModule(), sc5host::memoryInput(bytes), sc5host::Encoding::Cp437);
    sc5host::Failure failure;
    ASSERT_TRUE(view.open(failure)) << failure.message;
    std::vector<sc5host::PreparedCondition> prepared;
    for (const char* typed : c.conditions) {
      std::string error;
      const auto condition = sc5host::parseCondition(typed, error);
      ASSERT_TRUE(condition) << error;
      // Preparing needs the sheet's own date base, which the view is asked for after it has been
      // opened; dates in a condition are turned into serials against it.
      const auto ready = sc5host::prepareCondition(*condition, view.sheetStart().dateBase, error);
      ASSERT_TRUE(ready) << error;
      prepared.push_back(*ready);
    }
    const sc5host::FilterResult result = sc5host::filterRows(view, c.rows, prepared);
    // Checked apart from the rows, so that a scan cut short is not taken for a filter that kept
    // fewer rows.
    EXPECT_FALSE(result.interrupted);
    EXPECT_EQ(result.rows, c.kept);
  }
}

}  // namespace
