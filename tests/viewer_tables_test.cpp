// The view's sheets of its own, the frequency table (F) and the statistics
// of every column (I), on the recording screen: going back with Esc or q
// (which then does not quit), the order by value and back, moving in a
// table of 32 768 values, and Esc stopping the reading behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "viewer_fixture.h"

namespace {

using namespace viewer_test;
using namespace sc5view;

class Tables : public ViewerTest {
 protected:
  bool says(const std::string& text) const {
    return viewer_->statusLine().find(text) != std::string::npos;
  }
  // The screen as it was when the last key was asked for while a sheet of
  // the view's own was shown (the end of the keys closes it).
  std::string screen() const {
    std::string frame;
    for (const std::string& each : screen_->seen())
      if (each.find("Frequency of") != std::string::npos ||
          each.find("Statistics of") != std::string::npos)
        frame = each;
    return frame;
  }
  bool shows(const std::string& text) const { return screen().find(text) != std::string::npos; }
  // Line `y` of that screen.
  std::string line(size_t y) const {
    const std::string text = screen();
    size_t at = 0;
    for (size_t i = 0; i < y && at != std::string::npos; ++i) at = text.find('\n', at) + 1;
    return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
  }
};

TEST_F(Tables, esc_and_q_go_back_to_the_sheet_without_quitting) {
  show(ledger());
  for (const std::vector<Key>& keys :
       {std::vector<Key>{'F', kEscape}, {'F', 'q'}, {'I', 'Q'}, {'I', kEscape}}) {
    SCOPED_TRACE(keyName(keys[0]) + " " + keyName(keys[1]));
    press(keys);
    EXPECT_FALSE(viewer_->quitting());
    EXPECT_TRUE(says("Sheet1/3 A1: text \"Region\"")) << viewer_->statusLine();
  }
  press({'q'});
  EXPECT_TRUE(viewer_->quitting());
}

TEST_F(Tables, o_orders_by_value_and_back_keeping_the_cursor_on_its_value) {
  show(ledger());
  // By count: North, South, East, Region, Target 42.  On East, then by value.
  press({'F', kDown, kDown, 'o', 'x'});
  EXPECT_TRUE(shows("x does nothing here")) << screen();
  EXPECT_TRUE(shows("5 values in 300 rows, by value")) << screen();
  EXPECT_EQ(line(1).substr(0, 4), "East");
  press({'F', kDown, kDown, 'o'});
  EXPECT_TRUE(shows("value East")) << screen();  // first by value, the cursor on it
  press({'F', kDown, kDown, 'o', 'o', kUp});
  EXPECT_TRUE(shows("value South")) << screen();  // third by count again, a row up
  EXPECT_TRUE(shows("by count")) << screen();
}

TEST_F(Tables, a_table_of_32768_values_moves_to_its_end) {
  std::vector<Record> cells;
  for (int r = 0; r < sc5host::kMaxRows; ++r) {
    cells.push_back(row(static_cast<uint16_t>(r)));
    cells.push_back(cellAt(0, labelBody("v" + std::to_string(r))));
  }
  show(singleSheet(cells, 32768, 2), 24, 80);
  press({'F', kCtrlEnd});
  EXPECT_TRUE(shows("32768 values in 32768 rows, by count")) << screen();
  EXPECT_TRUE(shows("value v9999")) << screen();  // the last by value among equal counts
  EXPECT_EQ(line(21), "v9999      1   0.00% " + std::string(30, '*'));
  // Equal counts, so by value: "v0", "v1", "v10", "v100", ...; two pages
  // of 21 rows and one more down is the 44th.
  std::vector<std::string> names;
  for (int r = 0; r < sc5host::kMaxRows; ++r) names.push_back("v" + std::to_string(r));
  std::sort(names.begin(), names.end());
  press({'F', kPageDown, kPageDown, kDown});
  EXPECT_TRUE(shows("value " + names[43] + " ")) << screen();
  press({'F', kCtrlEnd, kPageUp, kCtrlHome});
  EXPECT_TRUE(shows("value v0")) << screen();
}

TEST_F(Tables, a_narrow_screen_scrolls_the_statistics_with_the_column_names_kept) {
  show(ledger(), 12, 40);
  press({'I', kDown, kRight, kRight, kRight, kRight, kRight, kRight, kRight});
  EXPECT_TRUE(shows("min B: 1")) << screen();
  EXPECT_EQ(line(0).substr(0, 6), "column");
  EXPECT_EQ(line(2).substr(0, 1), "B");
  EXPECT_FALSE(shows("cells")) << screen();  // scrolled off
  press({'I', kDown, kEnd, kHome});
  EXPECT_TRUE(shows("column B")) << screen();
  EXPECT_TRUE(shows("cells")) << screen();
}

// Behind a filter the tables count the rows shown: North's 100 rows of A.
TEST_F(Tables, a_filter_leaves_the_tables_the_rows_shown) {
  show(ledger());
  press({'g', 'A', '5', kEnter, 'e'});
  press({'F'});
  EXPECT_TRUE(shows("Frequency of column A in Sheet1: 1 values in 100 rows shown")) << screen();
  press({'g', 'C', '5', kEnter, 'I'});
  EXPECT_TRUE(shows("Statistics of every column of Sheet1: 4 columns, 100 rows shown")) << screen();
  // B holds 1, 4, ..., 298 in North's rows: their sum and median.
  EXPECT_TRUE(std::regex_search(
      screen(), std::regex("\nB +100 +100 +0 +0 +0 +100 +1 +298 +14950 +149\\.5 +149\\.5")))
      << screen();
  // F after F's Enter: the rows of the value kept, then counted again.
  press({'g', 'B', '5', kEnter, 'F', kEnter, 'F'});
  EXPECT_TRUE(shows("Frequency of column B in Sheet1: 1 values in 1 rows shown")) << screen();
}

Bytes longSheet() {
  std::vector<Record> cells;
  for (uint16_t r = 0; r < 20000; ++r) {
    cells.push_back(row(r));
    cells.push_back(cellAt(0, numberBody(r)));
    cells.push_back(nextCell(labelBody("x")));
  }
  return singleSheet(cells, 32000, 4);
}

TEST_F(Tables, esc_stops_the_counting_and_the_statistics) {
  ViewerOptions options;
  options.progressMilliseconds = 0;  // progress at every mark
  options.positionsPerMark = 40;     // 8 rows a mark
  show(longSheet(), 24, 100, options);
  press({'F'}, kEscape, 2);
  EXPECT_TRUE(says("Stopped counting the values of column A")) << viewer_->statusLine();
  press({'I'}, kEscape, 2);
  EXPECT_TRUE(says("Stopped the statistics of every column")) << viewer_->statusLine();
  press({'g', 'B', '1', kEnter, 'I'});
  EXPECT_TRUE(screen_->wasSeen("Statistics of every column of Sheet1: 4 columns, 20000 rows"));
}

}  // namespace
