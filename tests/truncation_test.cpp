// Every prefix of a valid three-sheet file: refused until the directory's
// header is complete, otherwise read sheet by sheet to the last sheet's end, with
// the cells of every record that lies wholly inside the prefix delivered as
// the whole file delivers them.
#include <gtest/gtest.h>

#include <algorithm>

#include "sc5build/generator.h"
#include "state/blocks.h"
#include "support/recording_host.h"

namespace {

using namespace sc5build;
using namespace sc5test;

// The log lines of stored cells, in order.
std::vector<std::string> storedCells(const std::vector<std::string>& log) {
  std::vector<std::string> cells;
  for (const std::string& line : log)
    if (line.rfind("Text", 0) == 0 || line.rfind("Number", 0) == 0 || line.rfind("Special", 0) == 0)
      cells.push_back(line);
  return cells;
}

TEST(truncation, every_prefix_is_refused_or_read_to_the_last_sheet_end) {
  GeneratorOptions options;
  options.rows = 6;
  const Bytes whole = generateFile(7, options);
  RecordingHost full(whole);
  const auto fullLog = full.readAll();
  ASSERT_EQ(full.endKind, FxBreakLastSheetEnd);
  const int sheets = full.proc->state.lastSheet + 1;
  ASSERT_EQ(sheets, options.sheets);
  // The directory's offsets end where the first sheet begins; offsets cut
  // off read as 0xFFFFFFFF, which only sends their sheets past the data.
  const size_t directoryBody = full.proc->state.sheetOffsets[0] - 4 * static_cast<size_t>(sheets);
  const auto fullCells = storedCells(fullLog);

  for (size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    RecordingHost host(Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length)));
    const int16_t opened = host.open();
    if (length < directoryBody) {
      EXPECT_EQ(opened, FxNotSuperCalc5);
      EXPECT_TRUE(host.log.empty());
      continue;
    }
    ASSERT_EQ(opened, FxOk);
    host.logBreaks = false;
    host.readRemaining();
    EXPECT_EQ(host.endKind, FxBreakLastSheetEnd);
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "SectionStart 1 0 0"), sheets);
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "Break 3 0"), sheets - 1);
    // Only the last cell may differ: its record may be cut short.
    const auto cells = storedCells(host.log);
    if (length == whole.size()) {
      EXPECT_EQ(cells, fullCells);
    }
    const size_t agree = cells.empty() ? 0 : cells.size() - 1;
    EXPECT_TRUE(std::equal(cells.begin(), cells.begin() + static_cast<ptrdiff_t>(agree),
                           fullCells.begin()));
  }
}

}  // namespace
