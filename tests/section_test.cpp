// Section start: the announcements in order, headings and widths, and the
// reading position left where it was found.
#include <gtest/gtest.h>

#include "input/block_reader.h"
#include "support/read_sizes.h"
#include "support/recording_host.h"

namespace {

using namespace sc5build;
using namespace sc5test;

// Opens small built workbooks in a recording host, calls section and compares the logged output
// calls with a written-out list, once for each size in kReadSizes. The expected list has three
// fixed lines, one line per column and a closing line, so n columns make n + 4 lines. The index
// arithmetic in the tests depends on that layout.
std::vector<std::string> announcement(const std::vector<std::string>& columns) {
  std::vector<std::string> log = {"SectionStart 1 0 0", "SectionSetting 84 2415080 1 0",
                                  "ColumnsBegin"};
  for (const std::string& column : columns) log.push_back("Column " + column);
  log.push_back("ColumnsEnd");
  return log;
}

class section : public ReadSizes {};
INSTANTIATE_TEST_SUITE_P(read_sizes, section, kReadSizes);

TEST_P(section, announces_columns_in_order_with_their_widths) {
  // A and D have no column format and take the sheet default of 11; the 0xFF given for B is
  // announced as width 1.
  RecordingHost host(singleSheet(
      {row(0)}, 10, 4, {sheetDefaults(11, 1, 0), columnFormat(1, 0xFF), columnFormat(2, 30)}));
  host.file.readSize = GetParam();
  ASSERT_EQ(host.open(), FxOk);
  host.section();
  expectLog(host.log, announcement({"A 11", "B 1", "C 30", "D 11"}));
}

TEST_P(section, headings_run_from_A_to_IV) {
  struct Case {
    uint16_t columns;
    size_t count;
    const char* lastHeading;
  };
  const Case cases[] = {{0, 1, "A"},    {1, 1, "A"},    {26, 26, "Z"},    {27, 27, "AA"},
                        {52, 52, "AZ"}, {53, 53, "BA"}, {256, 256, "IV"}, {1000, 256, "IV"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    RecordingHost host(singleSheet({}, 10, c.columns));
    host.file.readSize = GetParam();
    ASSERT_EQ(host.open(), FxOk);
    host.section();
    // ASSERT, because the indexing below needs these lines to exist. Column i is at index 3 + i,
    // so with 27 columns the last one, AA, is at 3 + 26 = 29, which is count + 2.
    ASSERT_EQ(host.log.size(), c.count + 4);
    EXPECT_EQ(host.log[3], "Column A 9");
    EXPECT_EQ(host.log[c.count + 2], std::string("Column ") + c.lastHeading + " 9");
  }
}

TEST_P(section, reloads_the_layout_only_for_another_sheet_and_keeps_the_position) {
  FilePlan plan;
  plan.columns = 2;
  plan.sheets = {
      Sheet{{sheetDefaults(5, 1, 0)}, {row(0), cellAt(0, numberBody(1))}},
      Sheet{{sheetDefaults(7, 1, 0), dimensions(3, 3)}, {row(0), cellAt(0, numberBody(2))}}};
  RecordingHost host(build(plan));
  host.file.readSize = GetParam();
  ASSERT_EQ(host.open(), FxOk);
  FilterState& s = host.proc->state;
  const int32_t start = sc5::currentPosition(s);
  const int seeks = host.file.seeks;
  host.section();
  host.section();
  EXPECT_EQ(sc5::currentPosition(s), start);
  EXPECT_EQ(host.file.seeks, seeks);
  // The first section call logged 3 + 2 + 1 = 6 lines, so what follows them is the second call's
  // announcement alone.
  expectLog(std::vector<std::string>(host.log.begin() + 6, host.log.end()),
            announcement({"A 5", "B 5"}));

  // End sheet 0; the next section loads sheet 1 and returns to where the walk stopped.
  host.read();
  ASSERT_EQ(s.sheetIndex, 1);
  // The read moves sheetIndex on but leaves sheet 0's layout loaded; this difference is what the
  // next section call has to notice.
  ASSERT_EQ(s.loadedSheet, 0);
  const int32_t afterSheet0 = sc5::currentPosition(s);
  host.log.clear();
  host.section();
  EXPECT_EQ(s.loadedSheet, 1);
  EXPECT_EQ(sc5::currentPosition(s), afterSheet0);
  expectLog(host.log, announcement({"A 7", "B 7", "C 7"}));
}

}  // namespace
