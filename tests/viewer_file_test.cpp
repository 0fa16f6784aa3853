// The view is honest about its file: a cut file says where it is cut once
// the reading gets there (reading ahead while nobody types), a file changed
// on disk is read again or, unreadable, no longer shown, a removed one says
// so, and each ends the view with status 1.  Long readings stop at Esc and
// leave nothing half done; saving refuses what it cannot do well.
#include <gtest/gtest.h>

#include <algorithm>

#include "sc5view/view/commands.h"
#include "viewer_fixture.h"

namespace {

using namespace viewer_test;
using namespace sc5view;

// A newline stands for Enter, and unsigned char keeps bytes above 0x7F from becoming negative
// keys.
std::vector<Key> typed(const std::string& text) {
  std::vector<Key> keys;
  for (const char c : text) keys.push_back(c == '\n' ? kEnter : static_cast<unsigned char>(c));
  return keys;
}

class FileState : public ViewerTest {
 protected:
  bool says(const std::string& text) const {
    return viewer_->statusLine().find(text) != std::string::npos;
  }
};

// readAhead has to be set before show(), which otherwise turns reading ahead off in the options it
// hands to the viewer.
TEST_F(FileState, a_cut_file_says_where_once_read_ahead_and_ends_with_status_1) {
  const Bytes whole = ledger();
  // Sheet 1 has 300 rows and the two others one or two, so half of the bytes ends inside sheet 1.
  const Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(whole.size() / 2));
  readAhead = true;
  show(cut);
  EXPECT_EQ(viewer_->fileNote(false), "");  // the first screen is whole
  // Idle time is set up first and used by the next run; pressing no keys starts that run without
  // moving the cursor, so A1 is still described below.
  screen_->idle(20);
  press(std::vector<Key>{});
  EXPECT_EQ(viewer_->fileNote(false), "truncated inside sheet 1");
  EXPECT_TRUE(says("Sheet1/3 A1: text \"Region\", left  [truncated inside sheet 1]"))
      << viewer_->statusLine();
  EXPECT_EQ(press({'q'}), 1);
}

TEST_F(FileState, a_whole_file_read_ahead_ends_with_status_0) {
  readAhead = true;
  show(ledger());
  screen_->idle(20);
  press(std::vector<Key>{});
  // Shows that the reading did reach the end, so the empty note and status 0 speak for the whole
  // file and not for a part of it.
  EXPECT_TRUE(viewer_->file()->allSheetsKnown());
  EXPECT_EQ(viewer_->fileNote(false), "");
  EXPECT_EQ(press({'q'}), 0);
}

TEST_F(FileState, a_file_changed_on_disk_is_read_again_never_shown_stale) {
  show(ledger());
  press(typed("gA2\n"));
  EXPECT_TRUE(says("A2: text \"North\""));
  // Overwritten in place with another sheet.
  write(path("shown.sc5"), singleSheet({row(0), cellAt(0, labelBody("Other")), row(1),
                                        cellAt(0, labelBody("Changed"))}));
  // Right and left again give the view a reason to look at the file while ending on A2, so the
  // same cell can be compared before and after.
  press({kRight, kLeft});
  EXPECT_TRUE(says("A2: text \"Changed\"")) << viewer_->statusLine();
  EXPECT_TRUE(says("[changed on disk, read again]"));
  EXPECT_NE(screen_->line(2).find("Changed"), std::string::npos);
  EXPECT_EQ(viewer_->file()->sheetCount(), 1);
  // The new file is whole, yet the status is 1, because the change itself counts.
  EXPECT_EQ(press({'q'}), 1);
}

TEST_F(FileState, a_file_that_turned_unreadable_is_no_longer_shown) {
  show(ledger());
  write(path("shown.sc5"), Bytes{'n', 'o', 't', ' ', 'a', ' ', 's', 'h', 'e', 'e', 't'});
  press({kDown});
  // With nothing to show, file() is null, which is why the commands typed below must do without
  // it.
  EXPECT_EQ(viewer_->file(), nullptr);
  EXPECT_TRUE(says("changed on disk, cannot be read: not a SuperCalc 5 file"))
      << viewer_->statusLine();
  // These are the 21 lines that hold cells on a screen of 24.
  for (int y = 1; y < screen_->height() - 2; ++y)
    EXPECT_EQ(screen_->line(y).find("North"), std::string::npos) << y;
  press(typed("gB5\ny/x\n"));  // the sheet's commands have nothing to work on
  EXPECT_EQ(viewer_->file(), nullptr);
  // Readable again: shown again.
  write(path("shown.sc5"), ledger());
  // No key is needed: starting the run again is enough for the view to notice the file.
  press(std::vector<Key>{});
  ASSERT_NE(viewer_->file(), nullptr);
  EXPECT_TRUE(says("The file changed on disk and was read again"));
  // Reading the file again does not take the earlier change back.
  EXPECT_EQ(press({'q'}), 1);
}

// With no file shown, a command the table marks as running without one
// runs (the help, quitting); every other says what is wrong with the file.
TEST_F(FileState, with_no_file_shown_only_the_commands_marked_so_run) {
  EXPECT_TRUE(commandFor('?')->withoutFile);
  EXPECT_TRUE(commandFor('q')->withoutFile);
  for (const Command& command : commands()) {
    SCOPED_TRACE(command.name);
    show(ledger());
    write(path("shown.sc5"), Bytes{'n', 'o', 't', ' ', 'a', ' ', 's', 'h', 'e', 'e', 't'});
    press({kDown});
    ASSERT_EQ(viewer_->file(), nullptr);
    press({command.keys.front()});
    if (command.withoutFile) {
      EXPECT_TRUE(viewer_->quitting() || screen_->wasSeen("sc5view: keys"));
    } else {
      EXPECT_TRUE(says("changed on disk, cannot be read")) << viewer_->statusLine();
      EXPECT_FALSE(viewer_->quitting());
    }
  }
}

TEST_F(FileState, a_removed_file_stays_shown_and_says_so) {
  show(ledger());
  // Unlike unreadable content, a missing file leaves what was already shown in place, and the
  // cursor still moves over it.
  std::filesystem::remove(path("shown.sc5"));
  press({kDown});
  ASSERT_NE(viewer_->file(), nullptr);
  EXPECT_TRUE(says("A2: text \"North\", left  [removed from disk]")) << viewer_->statusLine();
  EXPECT_EQ(press({'q'}), 1);
}

// A ledger long enough that saving it pauses to look for Esc.
Bytes longLedger() {
  std::vector<Record> cells;
  for (uint16_t r = 0; r < 20000; ++r) {
    // Three records a row: the row itself, its index as a number in column A and a text in column
    // B.
    cells.push_back(row(r));
    cells.push_back(cellAt(0, numberBody(r)));
    cells.push_back(nextCell(labelBody("x")));
  }
  return singleSheet(cells, 32000, 4);
}

class Stopping : public ViewerTest {
 protected:
  // The base SetUp comes first, as it makes the directory that show() writes the file into.
  void SetUp() override {
    ViewerTest::SetUp();
    ViewerOptions options;
    // Without a wait between reports, the looks for a key follow the marks and not the speed of
    // the machine, so the counts given to press() stay meaningful.
    options.progressMilliseconds = 0;  // progress at every mark
    options.positionsPerMark = 40;     // 8 rows a mark
    show(longLedger(), 24, 100, options);
  }
  bool says(const std::string& text) const {
    return viewer_->statusLine().find(text) != std::string::npos;
  }
};

// The first v anchors at A1, and going to B20000 starts totals long enough for Esc to arrive at
// their third look for a key. Shift+Up then changes the range, and the totals are taken to the
// end: column A holds 0 to 19998, which add up to 19998 * 19999 / 2 = 199970001, and column B is
// text.
TEST_F(Stopping, esc_stops_the_totals_until_the_selection_changes) {
  press(typed("v"));
  press(typed("gB20000\n"), kEscape, 3);
  EXPECT_TRUE(says("A1:B20000: totals stopped (Esc)")) << viewer_->statusLine();
  press({kShiftUp});
  EXPECT_TRUE(says("A1:B19999: 39998 cells, 19999 numbers, sum 199970001"))
      << viewer_->statusLine();
}

TEST_F(Stopping, esc_stops_a_find_a_summary_and_a_copy_where_they_are) {
  press(typed("gA5\n"));
  // The word is nowhere in the sheet, so the search would have to read all of it, which leaves
  // time for Esc. The cursor stays on A5.
  press(typed("/nowhere\n"), kEscape, 2);
  EXPECT_TRUE(says("Stopped finding \"nowhere\"")) << viewer_->statusLine();
  EXPECT_EQ(viewer_->row(), 4);
  press(typed("i"), kEscape, 2);
  EXPECT_TRUE(says("Stopped the summary of column A")) << viewer_->statusLine();
  press(typed("v"));
  // No Esc is typed here, so the selection is complete before the copy starts.
  press(typed("gB19000\n"));
  press(typed("y"), kEscape, 2);
  EXPECT_TRUE(says("Stopped copying A5:B19000")) << viewer_->statusLine();
  // A stopped copy hands over nothing, not the rows it had got to.
  EXPECT_TRUE(screen_->clipboard().empty());
}

TEST_F(Stopping, esc_stops_a_save_and_leaves_no_file) {
  press(typed("sall.csv\n"), kEscape, 1);
  EXPECT_TRUE(says("Stopped saving all.csv: nothing was written")) << viewer_->statusLine();
  // Goes through the directory instead of asking for all.csv, so a partial file left under another
  // name is found too.
  for (const auto& entry : std::filesystem::directory_iterator(directory_))
    EXPECT_TRUE(entry.path().filename() == "shown.sc5") << entry.path();
  // The same name is saved without a question, which again shows that the stopped save left no
  // file.
  press(typed("sall.csv\n"));
  EXPECT_TRUE(says("Saved Sheet1 to all.csv (csv)")) << viewer_->statusLine();
  const std::string csv = read(path("all.csv"));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 20000);
}

// A regular expression that backtracks on a run of a's: over 30 of them
// it reaches the bound on one match's work, over 16 it takes long (some
// 65 000 steps) but ends.
constexpr const char* kBacktracking = "~^(a|a)*[#-]$";

// Rows 1 to `rows` with a number in A and `others` a's in B, `costlyRow`
// (0-based) holding the run too long to match.
Bytes backtrackingSheet(uint16_t rows, size_t others, int costlyRow) {
  std::vector<Record> cells;
  for (uint16_t r = 0; r < rows; ++r) {
    cells.push_back(row(r));
    cells.push_back(cellAt(0, numberBody(r)));
    cells.push_back(nextCell(labelBody(std::string(r == costlyRow ? 30 : others, 'a'))));
  }
  return singleSheet(cells, 1000, 4);
}

class CostlySearch : public ViewerTest {
 protected:
  bool says(const std::string& text) const {
    return viewer_->statusLine().find(text) != std::string::npos;
  }
};

TEST_F(CostlySearch, a_cell_past_the_bound_ends_the_search_there_never_as_not_found) {
  show(backtrackingSheet(800, 1, 699));
  press(typed(std::string("/") + kBacktracking + "\n"));
  EXPECT_TRUE(says(std::string("\"") + kBacktracking + "\": the pattern is too costly at B700"))
      << viewer_->statusLine();
  EXPECT_EQ(viewer_->row(), 0);  // the cursor stays
  // Back from the end, the same cell is the first met.
  press(typed("gA800\nN"));
  EXPECT_TRUE(says("the pattern is too costly at B700")) << viewer_->statusLine();
  EXPECT_EQ(viewer_->row(), 799);
}

TEST_F(CostlySearch, esc_stops_a_search_between_cells_of_one_mark) {
  // Every row within the first mark: the search looks for Esc at its cells.
  ViewerOptions options;
  options.progressMilliseconds = 0;
  show(backtrackingSheet(800, 16, -1), 24, 100, options);
  ASSERT_GT(viewer_->file()->rowsPerMark(), 800);
  press(typed(std::string("/") + kBacktracking + "\n"), kEscape, 3);
  EXPECT_TRUE(says(std::string("Stopped finding \"") + kBacktracking + "\""))
      << viewer_->statusLine();
  EXPECT_EQ(viewer_->row(), 0);
}

class Saving : public ViewerTest {
 protected:
  bool says(const std::string& text) const {
    return viewer_->statusLine().find(text) != std::string::npos;
  }
};

TEST_F(Saving, refuses_an_unknown_format_the_file_shown_and_asks_before_writing_over) {
  show(ledger());
  press(typed("sout.pdf\n"));
  EXPECT_TRUE(says("Cannot tell a format from out.pdf")) << viewer_->statusLine();
  // The ending is judged first, so this name fails as a format. The link below has a known ending
  // and so gets as far as the check against the file shown, which must follow links and not
  // compare names.
  press(typed("sshown.sc5\n"));
  EXPECT_TRUE(says("Cannot tell a format from shown.sc5"));
  std::filesystem::create_symlink("shown.sc5", path("link.csv"));
  press(typed("slink.csv\n"));
  EXPECT_TRUE(says("Refusing to write over the file shown: link.csv")) << viewer_->statusLine();
  write(path("kept.json"), Bytes{'{', '}'});
  // The n answers the question about writing over, and the two bytes in the file must then be
  // untouched.
  press(typed("skept.json\nn\n"));
  EXPECT_TRUE(says("Not saved"));
  EXPECT_EQ(read(path("kept.json")), "{}");
  press(typed("skept.json\ny\n"));
  EXPECT_TRUE(says("Saved Sheet1 to kept.json (json)")) << viewer_->statusLine();
  EXPECT_NE(read(path("kept.json")).find("\"Revenue\""), std::string::npos);
  press(typed("smissing/dir/x.csv\n"));
  EXPECT_TRUE(says("Cannot save missing/dir/x.csv")) << viewer_->statusLine();
}

// Saving reads the file no further than the part saved: a file cut after
// the first sheet saves it whole and says nothing of the cut; a part of a
// sheet that is itself cut is saved as far as it goes, and says so.
TEST_F(Saving, reads_no_further_than_the_part_saved) {
  const Bytes whole = ledger();
  readAhead = true;
  show(Bytes(whole.begin(), whole.end() - 8));
  screen_->idle(20);
  press(std::vector<Key>{});
  ASSERT_EQ(viewer_->fileNote(false), "truncated inside sheet 3");
  press(typed("gA1\n"));
  press({kShiftDown, kShiftDown, kShiftRight});  // A1:B3
  press(typed("spart.csv\n"));
  EXPECT_TRUE(says("Saved A1:B3 to part.csv (csv)")) << viewer_->statusLine();
  EXPECT_FALSE(says(", but")) << viewer_->statusLine();
  EXPECT_EQ(read(path("part.csv")), "Region,Units\r\nNorth,1\r\nSouth,2\r\n");
  press({kEscape});
  press(typed("ssheet.csv\n"));
  EXPECT_TRUE(says("Saved Sheet1 to sheet.csv (csv)")) << viewer_->statusLine();
  EXPECT_FALSE(says(", but")) << viewer_->statusLine();

  show(Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(whole.size() / 2)));
  press(typed("sfirst.csv\n"));
  EXPECT_TRUE(says("Saved Sheet1 to first.csv, but the file is truncated inside sheet 1"))
      << viewer_->statusLine();
  EXPECT_NE(read(path("first.csv")).find("North,1,$1.50"), std::string::npos);
}

TEST_F(Saving, a_range_is_saved_as_a_sheet_of_its_own_in_every_format) {
  show(ledger());
  press(typed("gB3\n"));
  press({kShiftDown, kShiftRight});  // B3:C4
  press(typed("sr.csv\n"));
  EXPECT_EQ(read(path("r.csv")), "2,$3.00\r\n3,$4.50\r\n");
  press(typed("sr.jsonl\n"));
  const std::string lines = read(path("r.jsonl"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
  for (const char* name : {"r.tsv", "r.json", "r.html", "r.xlsx", "r.ods", "r.txt"}) {
    SCOPED_TRACE(name);
    press(typed(std::string("s") + name + "\n"));
    EXPECT_TRUE(says(std::string("Saved B3:C4 to ") + name)) << viewer_->statusLine();
    EXPECT_GT(std::filesystem::file_size(path(name)), 0u);
  }
  EXPECT_NE(read(path("r.txt")).find("$4.50"), std::string::npos);
  EXPECT_EQ(read(path("r.txt")).find("North"), std::string::npos);
}

}  // namespace
