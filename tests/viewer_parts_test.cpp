// The view's parts on their own: the status line fitted to any width,
// range totals and searches against what a straight read of generated
// files gives, the column summary's count of distinct values.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>

#include "column_summary.h"
#include "file_view.h"
#include "grid_row.h"
#include "host_file.h"
#include "range_totals.h"
#include "reader.h"
#include "sc5build/builder.h"
#include "sc5build/generator.h"
#include "sc5view/view/status_line.h"
#include "search.h"
#include "shown.h"
#include "support/built_module.h"
#include "writer.h"

namespace {

using namespace sc5host;
using namespace sc5view;
using sc5build::Bytes;
using sc5host::displayWidth;
using sc5host::reference;

TEST(status_line, fits_every_width_keeping_the_hint_and_shortening_in_order) {
  const std::vector<StatusPart> parts = {
      {{"Sheet1/3 C4: "}},
      {{"number 650"}},
      {{" shown \"$650.00\"", " \"$650.00\"", ""}},
      {{", currency 2 decimals, separators", ", currency 2", ""}},
      {{"  [truncated inside sheet 2]", "  [truncated]"}},
  };
  // Each step is an index into parts and takes that part to its next shorter text: the currency
  // note, the shown value, then both again down to empty, and the truncation note last. The cases
  // from 120 down to 60 need one step more each, from none to all five; at 40 the text is cut as
  // well.
  const std::vector<size_t> steps = {3, 2, 3, 2, 4};
  struct Case {
    int width;
    const char* text;  // what stands before the hint
  };
  const Case cases[] = {
      {120,
       "Sheet1/3 C4: number 650 shown \"$650.00\", currency 2 decimals, separators  [truncated "
       "inside sheet 2]"},
      {100, "Sheet1/3 C4: number 650 shown \"$650.00\", currency 2  [truncated inside sheet 2]"},
      {96, "Sheet1/3 C4: number 650 \"$650.00\", currency 2  [truncated inside sheet 2]"},
      {80, "Sheet1/3 C4: number 650 \"$650.00\"  [truncated inside sheet 2]"},
      {72, "Sheet1/3 C4: number 650  [truncated inside sheet 2]"},
      {60, "Sheet1/3 C4: number 650  [truncated]"},
      {40, "Sheet1/3 C4: number 6\u2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const std::string line = fitStatus(parts, steps, c.width);
    // Width counts columns, not bytes: at width 40 the line fills 39 columns, and its ellipsis is
    // one column but three bytes of UTF-8.
    EXPECT_EQ(displayWidth(line), static_cast<size_t>(c.width) - 1);  // a column of margin
    const size_t hint = line.size() - std::string(kHelpHint).size();
    EXPECT_EQ(line.substr(hint), kHelpHint);
    std::string text = line.substr(1, hint - 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    EXPECT_EQ(text, c.text);
  }
  // Too long even with every part short: cut with an ellipsis, the hint kept.
  const std::string label(300, 'x');
  for (const int width : {80, 50}) {
    SCOPED_TRACE(width);
    const std::string line =
        fitStatus({{{"Sheet1/3 A1: "}}, {{"text \"" + label + "\""}}}, {}, width);
    EXPECT_EQ(displayWidth(line), static_cast<size_t>(width) - 1);
    EXPECT_NE(line.find("xx\u2026"), std::string::npos);
    EXPECT_EQ(line.substr(line.size() - std::string(kHelpHint).size()), kHelpHint);
  }
}

// (row, column) -> the cell, of every stored cell of sheet 0.
struct StoredCell {
  sc5host::CellKind kind;
  double value;
  sc5host::Display display;
  std::string text;
};
using Cells = std::map<std::pair<int32_t, int32_t>, StoredCell>;

// Reads through Reader and a sink, not through FileView, so the expected values do not rest on the
// view being tested. Empty cells are left out, and a place stored twice keeps the later non-empty
// cell. The map sorts by row, then column.
Cells firstSheet(const Bytes& bytes) {
  struct Sink : sc5host::CellSink {
    Cells cells;
    void cell(const sc5host::Cell& c) override {
      if (c.kind != sc5host::CellKind::Empty)
        cells[{c.row, c.column}] = {c.kind, c.value, c.display, std::string(c.text)};
    }
  } sink;
  sc5host::Reader reader(builtModule(), sc5host::memoryInput(bytes));
  sc5host::Failure failure;
  EXPECT_TRUE(reader.open(failure)) << failure.message;
  reader.readSheet(sink);
  return sink.cells;
}

sc5build::GeneratorOptions oneLongSheet() {
  sc5build::GeneratorOptions options;
  options.sheets = 1;
  options.rows = 300;
  options.maxCellsPerRow = 10;
  return options;
}

TEST(range_totals, are_the_sums_of_the_cells_a_straight_read_gives_grown_or_fresh) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    const Bytes bytes = sc5build::generateFile(seed, oneLongSheet());
    const Cells cells = firstSheet(bytes);
    sc5host::FileView view(builtModule(), sc5host::memoryInput(bytes), sc5host::Encoding::Cp437,
                           40);
    sc5host::Failure failure;
    ASSERT_TRUE(view.open(failure)) << failure.message;
    std::mt19937 random(seed);
    for (int step = 0; step < 40; ++step) {
      Range range;
      // Both ends belong to a range. Top may reach 319 and bottom 438, past the 300 rows asked of
      // the generator, so ranges that run off the data are drawn too.
      range.top = static_cast<int32_t>(random() % 320);
      range.bottom = range.top + static_cast<int32_t>(random() % 120);
      range.left = static_cast<int32_t>(random() % 10);
      range.right = range.left + static_cast<int32_t>(random() % 5);
      SCOPED_TRACE(rangeName(range));
      int64_t count = 0, numbers = 0;
      long double sum = 0;
      // The first number replaces both infinities; without any number they stay, and the checks
      // under numbers > 0 are passed over.
      double minimum = INFINITY, maximum = -INFINITY;
      for (const auto& [place, cell] : cells) {
        if (!range.contains(place.first, place.second)) continue;
        ++count;
        if (cell.kind != sc5host::CellKind::Number) continue;
        ++numbers;
        sum += cell.value;
        minimum = std::min(minimum, cell.value);
        maximum = std::max(maximum, cell.value);
      }
      Totals fresh;
      ASSERT_TRUE(addRange(view, range, fresh));
      EXPECT_EQ(fresh.cells, count);
      EXPECT_EQ(fresh.numbers, numbers);
      if (numbers > 0) {
        // The tolerance grows with the sum: 5,000,000 may be off by 5e-6, while a sum below 1 in
        // size is allowed 1e-12, so totals near zero are not held to a vanishing error.
        EXPECT_NEAR(fresh.sum.value(), static_cast<double>(sum),
                    1e-12 * std::max(1.0, std::fabs(static_cast<double>(sum))));
        EXPECT_EQ(fresh.minimum, minimum);
        EXPECT_EQ(fresh.maximum, maximum);
      }
      // The same range reached by growing a smaller one down, then right.
      Range part{range.top, range.left, range.top, range.left};
      // For rows 5 to 9 and columns 2 to 4, grown takes the cell (5, 2), then rows 6 to 9 of
      // column 2, then columns 3 to 4 of rows 5 to 9. A strip overlapping the part already added
      // would count its cells twice.
      Totals grown;
      ASSERT_TRUE(addRange(view, part, grown));
      for (const Range next : {Range{range.top, range.left, range.bottom, range.left}, range}) {
        // In a range one row high the first target is the starting cell itself, and in one a
        // single column wide the second target repeats the first. difference gives nothing for
        // equal ranges, so the assertion below would fail on them.
        if (next == part) continue;
        const std::optional<Range> more = difference(part, next);
        ASSERT_TRUE(more);
        ASSERT_TRUE(addRange(view, *more, grown));
        part = next;
      }
      EXPECT_EQ(grown.cells, fresh.cells);
      EXPECT_EQ(grown.numbers, fresh.numbers);
      EXPECT_EQ(grown.mixed, fresh.mixed);
      if (numbers > 0) {
        EXPECT_NEAR(grown.sum.value(), fresh.sum.value(),
                    1e-12 * std::max(1.0, std::fabs(fresh.sum.value())));
        EXPECT_EQ(grown.minimum, fresh.minimum);
        EXPECT_EQ(grown.maximum, fresh.maximum);
      }
    }
  }
}

TEST(range_totals, difference_keeps_only_a_range_grown_on_one_side) {
  const Range known{10, 2, 20, 4};
  // The sides run top, left, bottom, right. A strip comes back only when three sides stay and the
  // fourth moves outward: rows 10 to 20 grown to 25 leave 21 to 25 to read. Growth two ways leaves
  // an L shape that no single range covers, and a range that loses cells cannot be reached by
  // adding, as a minimum cannot be taken back.
  struct Case {
    Range wanted;
    std::optional<Range> read;
  };
  const Case cases[] = {
      {{10, 2, 25, 4}, Range{21, 2, 25, 4}},  // down
      {{5, 2, 20, 4}, Range{5, 2, 9, 4}},     // up
      {{10, 2, 20, 7}, Range{10, 5, 20, 7}},  // right
      {{10, 0, 20, 4}, Range{10, 0, 20, 1}},  // left
      {{10, 2, 19, 4}, std::nullopt},         // shrunk
      {{10, 2, 25, 5}, std::nullopt},         // grown two ways
      {{11, 2, 25, 4}, std::nullopt},         // moved
      {{10, 2, 20, 4}, std::nullopt},         // the same
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rangeName(c.wanted));
    EXPECT_EQ(difference(known, c.wanted), c.read);
  }
}

TEST(range_totals, are_shown_in_the_numbers_shared_format_else_as_general) {
  Totals totals;
  sc5host::Cell cell;
  cell.kind = sc5host::CellKind::Number;
  cell.display = {1, 0, 2};  // currency, 2 decimals
  for (const double v : {1.5, 2.25}) {
    cell.value = v;
    totals.add(cell);
  }
  EXPECT_EQ(totalText(totals, totals.sum.value(), 0), "$3.75");
  // A second display among the numbers sets mixed. The general format then shows 3.75 + 0.125 in
  // full, where the currency's two decimals would lose the last digit.
  cell.display = {};  // general
  cell.value = 0.125;
  totals.add(cell);
  EXPECT_TRUE(totals.mixed);
  EXPECT_EQ(totalText(totals, totals.sum.value(), 0), "3.875");
}

// Every stored cell whose shown text matches, in row order.
std::vector<std::pair<int32_t, int32_t>> matchesOf(const Cells& cells, const Matcher& matcher,
                                                   std::optional<int32_t> column,
                                                   int32_t dateBase) {
  // Filled in the map's order and so sorted by row and column, which the binary searches in the
  // test below need.
  std::vector<std::pair<int32_t, int32_t>> found;
  for (const auto& [place, stored] : cells) {
    if (column && place.second != *column) continue;
    sc5host::ViewCell cell;
    cell.kind = stored.kind;
    cell.value = stored.value;
    cell.display = stored.display;
    cell.text = sc5host::toUtf8(stored.text, sc5host::Encoding::Cp437);
    // The pattern meets the text as displayed, not the raw value, and a TooCostly result counts as
    // no match.
    if (matcher.match(shownText(cell, dateBase)) == Matcher::Match::Yes) found.push_back(place);
  }
  return found;
}

TEST(search, goes_forward_and_back_around_the_sheet_as_the_matches_stand) {
  const Bytes bytes = sc5build::generateFile(21, oneLongSheet());
  const Cells cells = firstSheet(bytes);
  sc5host::FileView view(builtModule(), sc5host::memoryInput(bytes), sc5host::Encoding::Cp437, 40);
  sc5host::Failure failure;
  ASSERT_TRUE(view.open(failure)) << failure.message;
  std::mt19937 random(4);
  // A leading ~ makes the rest a regular expression; without it the text is looked for as typed.
  // The third one finds values shown with two decimals at the end, such as 650.00.
  for (const char* typed : {"e", "~^[a-c]", "~\\d\\.\\d{2}$", "1", "~^-"}) {
    std::string error;
    const std::optional<Matcher> matcher = Matcher::make(typed, error);
    ASSERT_TRUE(matcher) << error;
    for (const std::optional<int32_t> column :
         {std::optional<int32_t>(), std::optional<int32_t>(2)}) {
      const auto matches = matchesOf(cells, *matcher, column, view.sheetStart().dateBase);
      // Fatal, since front() and back() below are undefined on an empty list.
      ASSERT_FALSE(matches.empty()) << typed;
      for (int step = 0; step < 30; ++step) {
        const std::pair<int32_t, int32_t> from{static_cast<int32_t>(random() % 320),
                                               static_cast<int32_t>(random() % 12)};
        for (const bool forward : {true, false}) {
          SCOPED_TRACE(std::string(typed) + (forward ? " forward from " : " back from ") +
                       reference(from.first, from.second));
          const SearchResult got =
              searchSheet(view, *matcher, from.first, from.second, forward, column, nullptr);
          // Starts from the wrapped answer and replaces it if a match lies ahead. upper_bound
          // gives the first match strictly after the start, and the one before lower_bound is
          // strictly before it, so a match at the start itself comes back only by wrapping. With
          // matches (2,1), (5,0), (9,3) and start (5,0), forward gives (9,3) and back (2,1);
          // forward from (9,3) wraps to (2,1).
          auto expected = matches.front();
          bool wrapped = true;
          if (forward) {
            const auto next = std::upper_bound(matches.begin(), matches.end(), from);
            if (next != matches.end()) {
              expected = *next;
              wrapped = false;
            }
          } else {
            expected = matches.back();
            const auto next = std::lower_bound(matches.begin(), matches.end(), from);
            if (next != matches.begin()) {
              expected = *std::prev(next);
              wrapped = false;
            }
          }
          ASSERT_TRUE(got.found);
          EXPECT_EQ(std::make_pair(got.row, got.column), expected);
          EXPECT_EQ(got.wrapped, wrapped);
        }
      }
    }
  }
}

TEST(search, a_pattern_that_backtracks_without_end_is_cut_short) {
  using Match = Matcher::Match;
  std::string error;
  const std::optional<Matcher> matcher = Matcher::make("~(a+)+$", error);
  ASSERT_TRUE(matcher) << error;
  // The 250 letters can be split among the repeated groups in 2^249 ways, and the "!" makes each
  // of them fail, so plain backtracking would not end in any useful time.
  const std::string text = std::string(250, 'a') + "!";
  const auto start = std::chrono::steady_clock::now();
  // Cut short, it is neither a match nor none.
  EXPECT_EQ(matcher->match(text), Match::TooCostly);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(matcher->match("aaa!"), Match::No);
  EXPECT_EQ(matcher->match("aaa"), Match::Yes);
  // Refused when the matcher is made: nothing to look for, an empty expression, an unclosed group,
  // an unclosed class, and a repeat whose lower bound exceeds its upper.
  for (const char* bad : {"", "~", "~(", "~[a-", "~a{2,1}"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Matcher::make(bad, error));
  }
  EXPECT_FALSE(Matcher::make("~" + std::string(2000, 'a'), error));
  // Invalid UTF-8 in a text is no error: it just does not match.
  EXPECT_EQ(Matcher::make("~^x", error)->match("\xFF\xFEx"), Match::No);
  // The x stands last, so an anchor at the end finds it behind the two invalid bytes, and the
  // capital X matches because case is ignored.
  EXPECT_EQ(Matcher::make("~X$", error)->match("\xFF\xFEx"), Match::Yes);
  EXPECT_EQ(Matcher::make("SOUTH", error)->match("South"), Match::Yes);
}

// Every value is kept (a sheet has at most 32 768 rows), so a column of
// distinct numbers all through the sheet counts every one.
TEST(column_summary, counts_distinct_values_exactly_through_a_full_column) {
  for (const int rows : {50, static_cast<int>(sc5host::kMaxRows)}) {
    SCOPED_TRACE(rows);
    std::vector<sc5build::Record> stream;
    for (int r = 0; r < rows; ++r) {
      stream.push_back(sc5build::row(static_cast<uint16_t>(r)));
      // No magnitude repeats (0, -1, 2, -3, ...), so the column has as many distinct numbers as
      // rows.
      stream.push_back(sc5build::cellAt(0, sc5build::numberBody(r % 2 == 0 ? r : -r)));
      stream.push_back(sc5build::nextCell(sc5build::labelBody(r % 3 == 0 ? "x" : "y")));
    }
    const Bytes bytes = sc5build::singleSheet(stream, 32768, 4);
    sc5host::FileView view(builtModule(), sc5host::memoryInput(bytes), sc5host::Encoding::Cp437);
    sc5host::Failure failure;
    ASSERT_TRUE(view.open(failure)) << failure.message;
    ColumnStatistics numbers, texts;
    ASSERT_TRUE(summarizeColumn(view, 0, numbers));
    ASSERT_TRUE(summarizeColumn(view, 1, texts));
    EXPECT_EQ(numbers.totals.numbers, rows);
    EXPECT_EQ(numbers.distinct, rows);
    // The lowest value is minus the largest odd row number: -49 for 50 rows, -32767 for 32,768.
    EXPECT_EQ(numbers.totals.minimum, -(rows % 2 == 0 ? rows - 1 : rows - 2));
    EXPECT_EQ(texts.distinct, 2);
    EXPECT_EQ(texts.totals.texts, rows);
    // Holds for 50 rows too, although singleSheet is given 32768 there as well: rows that were
    // never stored do not count as empty.
    EXPECT_EQ(texts.empties(), 0);
  }
}

}  // namespace
