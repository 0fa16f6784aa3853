// Every command of the view's table, run by its key against the recording
// screen over a ledger built with sc5build: where the cursor goes, what the
// selection holds, what the status line, the clipboard, a saved file or a
// panel then say.  A command added to the table without a case here fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "sc5view/view/commands.h"
#include "viewer_fixture.h"

namespace {

using namespace viewer_test;
using namespace sc5view;
using sc5host::Range;

// One run of one command. A command may have several cases, and `keys` must hold at least one key
// that is bound to it, or the run fails.
struct Case {
  // Must match a name in commands() exactly, as it is the link from the case to the table.
  const char* command;
  std::vector<Key> before;  // keys that set the scene
  std::vector<Key> keys;    // the command's key and what it asks for
  // Called after both key lists have been pressed. The fixture gives access to the files written,
  // the viewer to its state, and the screen to past frames and the clipboard.
  std::function<void(ViewerTest&, Viewer&, RecordingScreen&)> check;
};

// Turns text into key presses, a line feed into Enter. The cast keeps bytes from 0x80 up positive
// where char is signed: 0xC3 becomes 195, not -61.
std::vector<Key> typed(const std::string& text) {
  std::vector<Key> keys;
  for (const char c : text) keys.push_back(c == '\n' ? kEnter : static_cast<unsigned char>(c));
  return keys;
}

// Joins typed text with named keys that have no character, as in typed("gB3\n") followed by
// Shift+Down. `a` is taken by value, so it can be extended and returned without touching the
// caller's list.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Both numbers count from 0, and the row is a position among the rows shown, not a row of the
// sheet: with just the South rows shown, A3 is at (0, 0).
void at(Viewer& v, int32_t row, int32_t column) {
  EXPECT_EQ(v.row(), row);
  EXPECT_EQ(v.column(), column);
}

// Looks for a part of the status line, so a case names what it is about and leaves out the rest,
// such as the "Sheet1/3 " in front of a cell. A failure prints the whole line.
void says(Viewer& v, const std::string& text) {
  EXPECT_NE(v.statusLine().find(text), std::string::npos) << v.statusLine();
}

// The last screen seen that shows `text` (a sheet of the view's own that
// the end of the keys closed).
std::string frameWith(const RecordingScreen& s, const std::string& text) {
  // Later matches overwrite earlier ones. If no frame matches, this stays empty and the caller's
  // search for its table fails.
  std::string frame;
  for (const std::string& each : s.seen())
    if (each.find(text) != std::string::npos) frame = each;
  return frame;
}

// The sheet rows the screen's row headings name, from the top.
std::vector<int> headings(const RecordingScreen& s, int count) {
  std::vector<int> numbers;
  for (int y = 1; y <= count; ++y) {
    std::istringstream line(s.line(y));
    // Stays 0 on a blank line, and a line that starts with a word gives 0 too, so a missing
    // heading shows up in the comparison as a 0.
    int number = 0;
    line >> number;
    numbers.push_back(number);
  }
  return numbers;
}

// The range is top row, left column, bottom row, right column, from 0 and inclusive: {3, 1, 5, 1}
// is B4:B6. The ASSERT keeps an empty optional from being dereferenced, but it returns from this
// helper alone, so the caller's next checks still run.
void selects(Viewer& v, Range range) {
  ASSERT_TRUE(v.selection().has_value());
  EXPECT_EQ(*v.selection(), range) << rangeName(*v.selection());
}

// Built on the first call and shared by the tests that walk it. The expected numbers rest on the
// ledger's contents, so a change to the ledger means working them out again.
const std::vector<Case>& cases() {
  static const std::vector<Case> kCases = {
      {"up", typed("gB5\n"), {kUp}, [](auto&, Viewer& v, auto&) { at(v, 3, 1); }},
      {"down", typed("gB5\n"), {kDown}, [](auto&, Viewer& v, auto&) { at(v, 5, 1); }},
      {"left", typed("gB5\n"), {kLeft}, [](auto&, Viewer& v, auto&) { at(v, 4, 0); }},
      {"right", typed("gB5\n"), {kRight}, [](auto&, Viewer& v, auto&) { at(v, 4, 2); }},
      // 24 lines: 21 rows of cells.
      {"page-down", {}, {kPageDown}, [](auto&, Viewer& v, auto&) { at(v, 21, 0); }},
      {"page-up", typed("gA100\n"), {kPageUp}, [](auto&, Viewer& v, auto&) { at(v, 78, 0); }},
      {"row-start", typed("gC9\n"), {kHome}, [](auto&, Viewer& v, auto&) { at(v, 8, 0); }},
      {"row-end", typed("gA9\n"), {kEnd}, [](auto&, Viewer& v, auto&) { at(v, 8, 3); }},
      {"sheet-start", typed("gC99\n"), {kCtrlHome}, [](auto&, Viewer& v, auto&) { at(v, 0, 0); }},
      {"sheet-end",
       {},
       {kCtrlEnd},
       [](auto&, Viewer& v, auto&) {
         // The end is column C, the last that holds cells. Row-end above goes on to D, which
         // belongs to the sheet but is empty.
         at(v, kLedgerRows - 1, 2);
         says(v, "C300: number 448.5 shown \"$448.50\"");
       }},
      {"select-up",
       typed("gB6\n"),
       {kShiftUp, kShiftUp},
       [](auto&, Viewer& v, auto&) {
         // The selection grew upwards from B6, yet the range names its top row first. B4 to B6
         // hold 3, 4 and 5, hence sum 12 and average 4.
         selects(v, {3, 1, 5, 1});
         says(v, "B4:B6: 3 cells, 3 numbers, sum 12, average 4, min 3, max 5");
       }},
      {"select-down",
       typed("gC2\n"),
       {kShiftDown, kShiftDown},
       [](auto&, Viewer& v, auto&) {
         // The three cells are 1.5 times 1, 2 and 3: 1.50 + 3.00 + 4.50 = 9.00, and a third of
         // that is the average.
         selects(v, {1, 2, 3, 2});
         // The revenue column's format: currency, 2 decimals.
         says(v, "C2:C4: 3 cells, 3 numbers, sum $9.00, average $3.00, min $1.50, max $4.50");
       }},
      {"select-left",
       typed("gC2\n"),
       {kShiftLeft, kShiftLeft},
       [](auto&, Viewer& v, auto&) {
         // A2 is the text "North", so it counts as a cell but not as a number; the sum is 1 + 1.5.
         selects(v, {1, 0, 1, 2});
         says(v, "A2:C2: 3 cells, 2 numbers, sum 2.5");  // formats differ: general
       }},
      {"select-right",
       typed("gA1\n"),
       {kShiftRight},
       [](auto&, Viewer& v, auto&) {
         selects(v, {0, 0, 0, 1});
         says(v, "A1:B1: 2 cells, 0 numbers");
       }},
      {"anchor",
       typed("gB2\n"),
       {'v', kDown, kDown, kRight},
       [](auto&, Viewer& v, auto&) {
         // B gives 1 + 2 + 3 = 6 and C gives 1.5 + 3 + 4.5 = 9, so the sum is 15 over 6 numbers.
         selects(v, {1, 1, 3, 2});
         says(v, "B2:C4: 6 cells, 6 numbers, sum 15, average 2.5, min 1, max 4.5");
       }},
      {"anchor",
       typed("gB2\nv") + std::vector<Key>{kDown},
       {'v', kDown},
       [](auto&, Viewer& v, auto&) {
         EXPECT_FALSE(v.selection());  // v again ends it: moves just move
         // One Down in the scene and one after the second v take the cursor from B2 to B4.
         at(v, 3, 1);
       }},
      {"unselect",
       {kShiftDown, kShiftDown},
       {kEscape},
       [](auto&, Viewer& v, auto&) {
         // Escape drops the selection but not the movement that made it: the cursor stays two rows
         // below A1.
         EXPECT_FALSE(v.selection());
         says(v, "A3: text \"South\"");
       }},
      {"go-to",
       {},
       typed("gc151\n"),
       [](auto&, Viewer& v, auto&) {
         // A lower-case column letter is accepted. B151 holds 150, so C151 is 1.5 x 150 = 225.
         at(v, 150, 2);
         says(v, "Sheet1/3 C151: number 225 shown \"$225.00\", currency 2 decimals");
       }},
      {"go-to",
       {},
       typed("gE1\n"),
       [](auto&, Viewer& v, auto&) {
         // E would be a fifth column of a sheet that has four, so the cursor does not move.
         at(v, 0, 0);
         says(v, "Sheet1 has columns A to D");
       }},
      {"next-sheet",
       {},
       {kTab},
       [](auto&, Viewer& v, auto&) {
         // sheet() counts from 0 while the status line counts from 1, so sheet 1 is shown as
         // Sheet2.
         EXPECT_EQ(v.file()->sheet(), 1);
         says(v, "Sheet2/3 A1: text \"Second\"");
       }},
      {"next-sheet",
       {kTab},
       {']', ']'},
       [](auto&, Viewer& v, auto&) {
         // The scene is on the second sheet: the first ] reaches the third, and the other has
         // nowhere to go and leaves a note.
         EXPECT_EQ(v.file()->sheet(), 2);
         says(v, "Sheet3 is the last sheet");
       }},
      {"previous-sheet",
       {kTab, kTab},
       {kShiftTab},
       [](auto&, Viewer& v, auto&) { EXPECT_EQ(v.file()->sheet(), 1); }},
      {"previous-sheet",
       {},
       {'['},
       [](auto&, Viewer& v, auto&) {
         EXPECT_EQ(v.file()->sheet(), 0);
         says(v, "Sheet1 is the first sheet");
       }},
      {"find",
       {},
       typed("/SOUTH\n"),
       [](auto&, Viewer& v, auto&) {
         // The search ignores case: SOUTH finds "South", first met in A3.
         at(v, 2, 0);
         says(v, "A3: text \"South\"");
       }},
      {"find", {}, typed("/~^t.*\\d$\n"), [](auto&, Viewer& v, auto&) { at(v, 150, 0); }},
      {"find",
       {},
       typed("/~(unclosed\n"),
       [](auto&, Viewer& v, auto&) {
         // A leading ~ makes the rest a regular expression. One that does not compile is reported
         // and the cursor stays.
         at(v, 0, 0);
         says(v, "not a regular expression");
       }},
      {"find", {}, typed("/$448.5\n"), [](auto&, Viewer& v, auto&) { at(v, 299, 2); }},
      {"find-in-column", typed("gB1\n"), typed("\\south\n"),
       [](auto&, Viewer& v, auto&) {
         // "South" occurs in column A, so this shows that the search keeps to the cursor's column
         // and leaves the cursor alone when it finds nothing.
         at(v, 0, 1);
         says(v, "\"south\" is not in column B");
       }},
      {"find-in-column", typed("gC1\n"), typed("\\~^\\$15\\.\n"),
       [](auto&, Viewer& v, auto&) { at(v, 10, 2); }},
      {"find-next", typed("/east\n"), {'n'}, [](auto&, Viewer& v, auto&) { at(v, 6, 0); }},
      {"find-next",
       typed("/target\n"),
       {'n'},
       [](auto&, Viewer& v, auto&) {
         at(v, 150, 0);  // around the sheet to itself, with a note
         says(v, "Went on from the top: \"target\" at A151");
       }},
      {"find-previous", typed("/east\nnn"), {'N'}, [](auto&, Viewer& v, auto&) { at(v, 6, 0); }},
      {"find-previous",
       typed("/north\n"),
       {'N'},
       [](auto&, Viewer& v, auto&) {
         at(v, 298, 0);  // from A2 back around the start to the last North
       }},
      {"copy",
       typed("gC2\n"),
       {'y'},
       [](ViewerTest& t, Viewer& v, RecordingScreen& s) {
         // back() on an empty list is undefined, so the ASSERT ends the check first.
         ASSERT_FALSE(s.clipboard().empty());
         // y copies the text as shown, with its currency sign. A single cell gets no line feed
         // after it, unlike the range in the next case.
         EXPECT_EQ(s.clipboard().back(), "$1.50");
         EXPECT_EQ(ViewerTest::read(t.path("clipboard")), "$1.50");
         says(v, "Copied \"$1.50\"");
       }},
      {"copy",
       typed("gA2\n") + std::vector<Key>{kShiftDown, kShiftRight, kShiftRight},
       {'y'},
       [](ViewerTest& t, Viewer&, RecordingScreen& s) {
         ASSERT_FALSE(s.clipboard().empty());
         // A range is copied as tab-separated rows, each ended by a line feed, the last one too.
         EXPECT_EQ(s.clipboard().back(), "North\t1\t$1.50\nSouth\t2\t$3.00\n");
         EXPECT_EQ(ViewerTest::read(t.path("clipboard")), s.clipboard().back());
       }},
      {"copy-value",
       typed("gC2\n"),
       {'Y'},
       [](ViewerTest& t, Viewer&, RecordingScreen& s) {
         ASSERT_FALSE(s.clipboard().empty());
         // Y copies the value behind the format: 1.5 where y gives $1.50.
         EXPECT_EQ(s.clipboard().back(), "1.5");
         EXPECT_EQ(ViewerTest::read(t.path("clipboard")), "1.5");
       }},
      {"copy-value",
       typed("gB3\n") + std::vector<Key>{kShiftDown, kShiftRight},
       {'Y'},
       [](ViewerTest&, Viewer&, RecordingScreen& s) {
         ASSERT_FALSE(s.clipboard().empty());
         // B3:C4, so 2 and 1.5 x 2, then 3 and 1.5 x 3, without the currency format of C.
         EXPECT_EQ(s.clipboard().back(), "2\t3\n3\t4.5\n");
       }},
      {"save", typed("gA1\n") + std::vector<Key>{kShiftDown, kShiftDown, kShiftRight},
       typed("spart.csv\n"),
       [](ViewerTest& t, Viewer& v, RecordingScreen&) {
         // The CSV ends its rows with CR LF, where the TSV files below are checked for plain line
         // feeds. The selection A1:B3 limits what is written.
         EXPECT_EQ(ViewerTest::read(t.path("part.csv")), "Region,Units\r\nNorth,1\r\nSouth,2\r\n");
         says(v, "Saved A1:B3 to part.csv (csv)");
       }},
      {"save",
       {},
       typed("ssheet.tsv\n"),
       [](ViewerTest& t, Viewer& v, RecordingScreen&) {
         const std::string text = ViewerTest::read(t.path("sheet.tsv"));
         EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kLedgerRows);
         // The inner find gives the first line feed and the outer one starts just past it, so the
         // text is cut before the second. The tab that ends each row stands before the empty
         // column D.
         EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1)),
                   "Region\tUnits\tRevenue\t\nNorth\t1\t$1.50\t");
         says(v, "Saved Sheet1 to sheet.tsv (tsv)");
       }},
      {"column-summary",
       typed("gB7\n"),
       {'i'},
       [](auto&, Viewer&, RecordingScreen& s) {
         // B holds a heading and 1 to 299: the sum is 299 x 300 / 2 = 44850, the mean 150, and the
         // deviation the root of 299 x 300 / 12 = 7475. The heading's text makes the 300th
         // distinct value. The lines are looked for in every frame seen, not just in the last.
         for (const char* line :
              {"Column B of Sheet1, rows 1 to 300", "cells       300", "numbers     299",
               "texts       1", "empty       0", "distinct    300", "minimum     1",
               "maximum     299", "sum         44850", "mean        150", "median      150",
               "std dev     86.45808233"})
           EXPECT_TRUE(s.wasSeen(line)) << line << "\n" << s.seen().back();
       }},
      {"frequency",
       typed("gA5\n"),
       {'F'},
       [](auto&, Viewer& v, RecordingScreen& s) {
         // By count, equal counts by value; every row counted, the heading too.
         EXPECT_TRUE(s.wasSeen("Frequency of column A in Sheet1: 5 values in 300 rows, by count"));
         // The longest bar has 30 stars for the highest count, 100. East's 98 come to 29.4 and
         // show 29, while a count of 1 comes to 0.3 and still shows one star. The spaces are
         // matched loosely, so column widths may change.
         const std::regex table(
             "value +count +percent +bar\n"
             "North +100 +33\\.33% +\\*{30}\n"
             "South +100 +33\\.33% +\\*{30}\n"
             "East +98 +32\\.67% +\\*{29}\n"
             "Region +1 +0\\.33% +\\*\n"
             "Target 42 +1 +0\\.33% +\\*\n");
         const std::string frame = frameWith(s, "Frequency of");
         EXPECT_TRUE(std::regex_search(frame, table)) << frame;
         at(v, 4, 0);  // Esc (the end of the keys) went back to the sheet
       }},
      {"frequency",
       typed("gA5\n"),
       {'F', kDown, kDown, kEnter},
       [](auto&, Viewer& v, auto&) {
         // Enter on East: back to the sheet, only East's rows shown.
         says(v, "A = \"East\": 98 of 300 rows");
       }},
      {"frequency", typed("gA5\n"), typed("Fo"),
       [](auto&, Viewer&, RecordingScreen& s) {
         // The o key changes the order to that of the values, so East with 98 now stands before
         // North with 100.
         const std::regex table(
             "value +count +percent +bar\nEast +98 .*\nNorth +100 .*\n"
             "Region +1 .*\nSouth +100 .*\nTarget 42 +1 .*\n");
         const std::string frame = frameWith(s, "by value");
         EXPECT_TRUE(std::regex_search(frame, table)) << frame;
       }},
      {"column-statistics",
       {},
       {'I'},
       [](auto&, Viewer&, RecordingScreen& s) {
         EXPECT_TRUE(s.wasSeen("Statistics of every column of Sheet1: 4 columns, 300 rows"));
         // 1 .. 299 in B (general) and 1.5 times them in C (currency): the
         // sample deviation of 1 .. n is the root of n (n + 1) / 12.
         const std::regex table(
             "column +cells +numbers +texts +empty +errors +distinct +min +max +sum +mean "
             "+median\\b.*\n"
             "A +300 +0 +300 +0 +0 +5 *\n"
             "B +300 +299 +1 +0 +0 +300 +1 +299 +44850 +150 +150\\b.*\n"
             "C +300 +299 +1 +0 +0 +300 +\\$1\\.50 +\\$448\\.50 +\\$67,275\\.00 +\\$225\\.00 +"
             "\\$225\\.00\\b.*\n"
             "D +0 +0 +0 +300 +0 +0 *\n");
         const std::string frame = frameWith(s, "Statistics of");
         EXPECT_TRUE(std::regex_search(frame, table)) << frame;
       }},
      {"column-statistics",
       {},
       {'I', kEnd, kDown},
       [](auto&, Viewer&, RecordingScreen& s) {
         // At the last column the rest scroll, the column names stay.
         const std::regex table(
             "column +.* +median +std dev\n"
             "A +0 .*\n"
             "B +.* 150 +86\\.45808233\n"
             "C +.* \\$225\\.00 +\\$129\\.69\n"
             "D +0 .*\n");
         // The panel is drawn several times; this text picks the frame after End and Down, with
         // the cursor on the last column of B's row. C's deviation there is 1.5 x 86.458, shown as
         // $129.69.
         const std::string frame = frameWith(s, "std dev B: 86.45808233");
         EXPECT_TRUE(std::regex_search(frame, table)) << frame;
       }},
      {"column-statistics",
       {},
       {'I', kDown, kDown, kEnter},
       [](auto&, Viewer& v, auto&) {
         // The panel opens on A's row, so two Downs reach C. Enter changes the column and leaves
         // the row at 0.
         at(v, 0, 2);  // Enter on C's row: to column C
       }},
      // The ledger's A: a region ("North", "South", "East" in turn from A2,
      // "Target 42" in A151), B: 1 .. 299 from B2, C: 1.5 times B.
      {"sort",
       typed("gB2\n"),
       {'o'},
       [](auto&, Viewer& v, RecordingScreen& s) {
         // Numbers up, then the heading's text; the cursor stays on its row.
         EXPECT_EQ(v.sheetRowAt(0), 1);
         // sheetRowAt takes a position among the rows shown and gives the sheet's row, both from
         // 0. Positions 0 to 298 hold the 299 numbers, so the heading's row 0 comes at position
         // 299.
         EXPECT_EQ(v.sheetRowAt(298), 299);
         EXPECT_EQ(v.sheetRowAt(299), 0);
         at(v, 0, 1);
         // Headings count from 1, so 2, 3 and 4 are the sheet rows 1, 2 and 3.
         EXPECT_EQ(headings(s, 3), (std::vector<int>{2, 3, 4}));
         says(v, "Sorted by B asc: 300 of 300 rows");
       }},
      {"sort",
       typed("gC2\n"),
       typed("o") + typed("gA1\n"),
       [](auto&, Viewer& v, auto&) {
         // g takes a reference of the sheet, whatever the order shown: the status line says A1,
         // while row() gives the position to which the sort moved it.
         says(v, "Sheet1/3 A1: text \"Region\"");
         says(v, "[300 of 300 rows, sorted by C asc]");
         at(v, 299, 0);  // the text last
       }},
      {"sort-descending",
       typed("gC2\n"),
       std::vector<Key>{'O', kCtrlHome},
       [](auto&, Viewer& v, RecordingScreen& s) {
         // Descending: the text first, then the numbers down.
         EXPECT_EQ(headings(s, 4), (std::vector<int>{1, 300, 299, 298}));
         // Ctrl+Home goes to the first row shown, not to the sheet's first; here they are the
         // same, as the heading's text leads.
         says(v, "Sheet1/3 A1: text \"Region\"");
         says(v, "[300 of 300 rows, sorted by C desc]");
       }},
      {"sort-further",
       typed("gA2\nO") + typed("gB2\n"),
       {'+'},
       [](auto&, Viewer& v, auto&) {
         // A down ("Target 42", then South ...), B up within each region.
         EXPECT_EQ(v.sheetRowAt(0), 150);
         // Sheet rows 2 and 5 are A3 and A6, the South rows with the lowest B, 2 and 5. The first
         // sort key still decides between regions.
         EXPECT_EQ(v.sheetRowAt(1), 2);
         EXPECT_EQ(v.sheetRowAt(2), 5);
         says(v, "Sorted by A desc, B asc: 300 of 300 rows");
       }},
      {"sort-further-descending",
       typed("gA2\no") + typed("gB2\n"),
       {'-'},
       [](auto&, Viewer& v, auto&) {
         // East first, B down within it.
         EXPECT_EQ(v.sheetRowAt(0), 297);
         // B equals the sheet row counted from 0, so 297 and 294 are the two highest values of B
         // among the East rows.
         EXPECT_EQ(v.sheetRowAt(1), 294);
         says(v, "Sorted by A asc, B desc: 300 of 300 rows");
       }},
      {"file-order",
       typed("gC5\nO"),
       {'u'},
       [](auto&, Viewer& v, auto&) {
         // A null order stands for the file's own order with every row shown, so tests for "no
         // sort and no filter" compare with nullptr.
         EXPECT_EQ(v.shownOrder(), nullptr);
         at(v, 4, 2);  // on the row it was on
         says(v, "The file's order");
       }},
      {"filter-equal",
       typed("gA3\n"),
       std::vector<Key>{'e'},
       [](auto&, Viewer& v, RecordingScreen& s) {
         // Must come before the order is dereferenced, as it is null without a sort or filter.
         ASSERT_NE(v.shownOrder(), nullptr);
         EXPECT_EQ(v.shownOrder()->size(), 100u);
         // Rows keep their sheet numbers when others are hidden. South stands in every third row
         // from A3 on.
         EXPECT_EQ(headings(s, 3), (std::vector<int>{3, 6, 9}));
         at(v, 0, 0);
         says(v, "A = \"South\": 100 of 300 rows (of 300 shown before)");
       }},
      {"filter-equal",
       typed("gA3\ne") + std::vector<Key>{kDown},
       std::vector<Key>{kRight, 'e'},
       [](auto&, Viewer& v, auto&) {
         // B6 = 5: one row left, filters combined.
         ASSERT_NE(v.shownOrder(), nullptr);
         // The order lists sheet rows from 0. The scene ends on A6, the second South row, and
         // Right moves to B6, whose 5 occurs in no other row.
         EXPECT_EQ(*v.shownOrder(), (std::vector<int32_t>{5}));
         says(v, "B = 5: 1 of 300 rows (of 100 shown before)");
       }},
      {"filter-match",
       {},
       typed("|~^(north|target)\n"),
       [](auto&, Viewer& v, RecordingScreen& s) {
         ASSERT_NE(v.shownOrder(), nullptr);
         // 100 North rows and the one "Target 42". The pattern is in lower case, so the match
         // ignores case here as well.
         EXPECT_EQ(v.shownOrder()->size(), 101u);
         // A1 is left out: the cursor goes to the first row shown.
         EXPECT_EQ(headings(s, 2), (std::vector<int>{2, 5}));
         // The first ~ is the message's sign for a match; the second is the one typed to ask for a
         // regular expression.
         says(v, "A ~ ~^(north|target): 101 of 300 rows");
       }},
      {"filter-match",
       {},
       typed("|nowhere\n"),
       [](auto&, Viewer& v, auto&) {
         // A filter that would leave no row is not added, so the order stays null and the sheet
         // stays in view.
         EXPECT_EQ(v.shownOrder(), nullptr);
         says(v, "No row shown has A ~ nowhere: no filter added");
       }},
      {"filter-compare",
       typed("gC1\n"),
       typed("w> 400\n"),
       [](auto&, Viewer& v, RecordingScreen& s) {
         ASSERT_NE(v.shownOrder(), nullptr);
         EXPECT_EQ(v.shownOrder()->size(), 33u);  // 1.5 x 267 .. 1.5 x 299
         // Row 268 is the first kept: B is 267 there and C is 400.5, while row 267 has 399. The
         // heading is a text and does not pass the comparison.
         EXPECT_EQ(headings(s, 2), (std::vector<int>{268, 269}));
         says(v, "C > 400: 33 of 300 rows");
       }},
      {"filter-compare",
       typed("gA3\ne") + std::vector<Key>{kRight, kRight},
       typed("w<= 30\n") + std::vector<Key>{kDown},
       [](auto&, Viewer& v, auto&) {
         ASSERT_NE(v.shownOrder(), nullptr);
         // Both filters hold at once: South rows whose C is at most 30. B = 20 gives exactly 30
         // and is kept, B = 23 gives 34.5 and is not.
         EXPECT_EQ(*v.shownOrder(), (std::vector<int32_t>{2, 5, 8, 11, 14, 17, 20}));
         says(v, "Sheet1/3 C6: number 7.5");
         says(v, "[7 of 300 rows]");
       }},
      {"filter-compare",
       {},
       typed("w1000\n"),
       [](auto&, Viewer& v, auto&) {
         // A number without a comparison sign is refused, and no filter is added.
         EXPECT_EQ(v.shownOrder(), nullptr);
         says(v, "not a comparison");
       }},
      {"unfilter",
       typed("gA3\ne") + std::vector<Key>{kRight, kRight, 'O'},
       {'X'},
       [](auto&, Viewer& v, auto&) {
         // The sort stays.
         ASSERT_NE(v.shownOrder(), nullptr);
         EXPECT_EQ(v.shownOrder()->size(), 300u);
         // The sort was made while 100 rows were shown and now orders all 300: the heading at
         // position 0, then row 300 with the highest C.
         EXPECT_EQ(v.sheetRowAt(1), 299);
         says(v, "Every row shown: 300 rows, sorted by C desc");
       }},
      // What follows the rows shown.
      {"go-to",
       typed("gA3\ne"),
       typed("gA4\n"),
       [](auto&, Viewer& v, auto&) {
         // A4 holds East and is hidden by the South filter. The cursor stays on A3, the first row
         // shown.
         at(v, 0, 0);
         says(v, "A4 is filtered out: X shows every row");
       }},
      {"go-to",
       typed("gA3\ne"),
       typed("gb6\n"),
       [](auto&, Viewer& v, auto&) {
         // B6 is in the second South row, hence position 1 although its sheet row is 5.
         at(v, 1, 1);
         says(v, "Sheet1/3 B6: number 5");
       }},
      {"go-to",
       typed("gC2\nO"),
       typed("ga301\n"),
       [](auto&, Viewer& v, auto&) {
         EXPECT_EQ(v.sheetRowAt(v.row()), 1);  // where it was
         says(v, "A301 is past the last row of the sheet's cells (row 300)");
       }},
      {"find",
       typed("gC2\nO"),
       typed("/south\n"),
       [](auto&, Viewer& v, auto&) {
         // From C2 (the last row shown) on around the top: A300, not A3.
         at(v, 1, 0);
         says(v, "Went on from the top: \"south\" at A300 in Sheet1");
       }},
      {"find-next",
       typed("gC2\nO") + typed("/south\n"),
       {'n'},
       [](auto&, Viewer& v, auto&) { EXPECT_EQ(v.sheetRowAt(v.row()), 296); }},
      {"find-previous",
       typed("gC2\nO") + typed("/south\n"),
       {'N'},
       [](auto&, Viewer& v, auto&) {
         // Back from A300 around the end: the first South, A3, is shown last.
         EXPECT_EQ(v.sheetRowAt(v.row()), 2);
         // Below the heading at position 0, position p shows sheet row 300 - p, counted from 0, so
         // A3's row 2 is at 298.
         EXPECT_EQ(v.row(), 298);
       }},
      {"find-in-column",
       typed("gA3\ne") + typed("gB3\n"),
       typed("\\~^1\\d$\n"),
       [](auto&, Viewer& v, auto&) {
         EXPECT_EQ(v.sheetRowAt(v.row()), 11);  // B12 = 11, the first South with two digits
       }},
      {"select-down",
       typed("gC2\nO") + typed("gB300\n"),
       {kShiftDown, kShiftDown},
       [](auto&, Viewer& v, auto&) {
         // The rows of the selection are those shown, not B300:B302.
         says(v, "B of 3 rows shown: 3 numbers, sum 894  [300 of 300 rows");
       }},
      {"copy",
       typed("gC2\nO") + typed("gB300\n") + std::vector<Key>{kShiftDown, kShiftRight},
       {'y'},
       [](auto&, Viewer& v, RecordingScreen& s) {
         ASSERT_FALSE(s.clipboard().empty());
         // Down from row 300 leads to row 299 in this order, so the copy runs from 299 to 298 as
         // the screen does.
         EXPECT_EQ(s.clipboard().back(), "299\t$448.50\n298\t$447.00\n");
         says(v, "Copied B:C of 2 rows shown as TSV");
       }},
      {"copy-value",
       typed("gA3\ne") + typed("gB6\n") + std::vector<Key>{kShiftUp, kShiftRight},
       {'Y'},
       [](auto&, Viewer&, RecordingScreen& s) {
         ASSERT_FALSE(s.clipboard().empty());
         // Up from B6 goes to the row shown before it, B3, and not to the hidden B5. The rows are
         // copied top first although the selection was made upwards.
         EXPECT_EQ(s.clipboard().back(), "2\t3\n5\t7.5\n");
       }},
      {"save",
       typed("gA3\ne") + std::vector<Key>{kShiftDown, kShiftRight},
       typed("sfiltered.csv\n"),
       [](ViewerTest& t, Viewer& v, RecordingScreen&) {
         // Two rows shown next to each other, A3 and A6, are saved without the rows hidden between
         // them. The heading is not added, as it is outside the selection.
         EXPECT_EQ(ViewerTest::read(t.path("filtered.csv")), "South,2\r\nSouth,5\r\n");
         says(v, "Saved A:B of 2 rows shown to filtered.csv (csv)");
       }},
      {"save",
       typed("gC2\nO"),
       typed("ssorted.tsv\n"),
       [](ViewerTest& t, Viewer& v, RecordingScreen&) {
         const std::string text = ViewerTest::read(t.path("sorted.tsv"));
         EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kLedgerRows);
         // Three nested finds reach the third line feed, so the text compared is the first three
         // rows: the heading, which a descending sort puts first, then rows 300 and 299.
         EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n', text.find('\n') + 1) + 1)),
                   "Region\tUnits\tRevenue\t\nSouth\t299\t$448.50\t\nNorth\t298\t$447.00\t");
         says(v, "Saved Sheet1 to sorted.tsv (tsv)");
       }},
      {"column-summary",
       typed("gA3\ne") + std::vector<Key>{kRight},
       {'i'},
       [](auto&, Viewer&, RecordingScreen& s) {
         // The South rows hold 2, 5, ... 299 in B: 100 numbers with the sum 100 x (2 + 299) / 2 =
         // 15050. The summary follows the filter, not the sheet.
         for (const char* line : {"Column B of Sheet1, the 100 rows shown", "cells       100",
                                  "numbers     100", "sum         15050", "minimum     2"})
           EXPECT_TRUE(s.wasSeen(line)) << line << "\n" << s.seen().back();
       }},
      {"help",
       {},
       {'?'},
       [](auto&, Viewer&, RecordingScreen& s) {
         EXPECT_TRUE(s.wasSeen("sc5view: keys"));
         EXPECT_TRUE(s.wasSeen("Shift+Up      select a row more upwards")) << s.seen().back();
       }},
      {"quit", {}, {'q'}, [](auto&, Viewer& v, auto&) { EXPECT_TRUE(v.quitting()); }},
  };
  return kCases;
}

// Gives these tests a suite name of their own over the unchanged fixture. The plain TEST further
// down uses "commands" in lower case, because GoogleTest does not let TEST and TEST_F share a
// suite.
class Commands : public ViewerTest {};

// Runs the case table: each case is tied to its command by name and by key, then played on the
// ledger and checked.
TEST_F(Commands, every_command_of_the_table_does_what_its_help_says) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.command);
    const Command* command = nullptr;
    // Made into a std::string so that the characters are compared and not two pointers.
    for (const Command& each : commands())
      if (std::string(each.name) == c.command) command = &each;
    // A misspelt name ends the whole test here, and the cases after it are not run.
    ASSERT_NE(command, nullptr) << "no such command";
    // The case runs the command through one of its keys.
    EXPECT_TRUE(
        std::any_of(c.keys.begin(), c.keys.end(), [&](Key k) { return commandFor(k) == command; }));
    // Shown again for each case, since the expected positions count from A1 of Sheet1 with no
    // sort, filter or selection.
    show(ledger());
    press(c.before);
    press(c.keys);
    // A failed ASSERT inside the check returns from that check alone, so the loop goes on to the
    // next case.
    c.check(*this, *viewer_, *screen_);
  }
}

// Holds the case table and the command table together: a new command needs a case, and a key may
// be listed once in the whole table.
TEST_F(Commands, every_command_has_a_case_and_no_key_runs_two) {
  std::set<std::string> tried;
  for (const Case& c : cases()) tried.insert(c.command);
  // Lives outside the loop so that a key is compared with those of every earlier command. insert
  // reports false for a key already present, which also catches one listed twice for the same
  // command.
  std::set<Key> keys;
  for (const Command& command : commands()) {
    EXPECT_TRUE(tried.contains(command.name)) << command.name << " has no case";
    for (const Key key : command.keys)
      EXPECT_TRUE(keys.insert(key).second) << keyName(key) << " runs two commands";
  }
}

TEST_F(Commands, the_help_screen_lists_every_command_with_its_keys) {
  // Shown at a given size, because every command is looked for in one single frame of the panel.
  show(ledger(), 60, 120);
  press(std::vector<Key>{'?'});
  ASSERT_TRUE(screen_->wasSeen("sc5view: keys"));
  std::string panel;
  for (const std::string& frame : screen_->seen())
    if (frame.find("sc5view: keys") != std::string::npos) panel = frame;
  const auto literal = [](const std::string& text) {
    std::string out;
    for (const char c : text) {
      if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
      out += c;
    }
    return out;
  };
  // The expression wants the whole help text with nothing but spaces after it, so a line cut short
  // on the screen fails. At least two spaces must separate the keys from the help.
  for (const Command& command : commands()) {
    // A line of the panel: the keys, a gap, the help.
    const std::regex line("(^|\n)[^\n]* " + literal(keysOf(command)) + " {2,}" +
                          literal(command.help) + " *($|\n)");
    EXPECT_TRUE(std::regex_search(panel, line)) << keysOf(command) << ": " << command.help;
  }
}

// A file that cannot be opened gives an empty string, which the callers notice when they do not
// find their heading in it.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The manual's KEYS section and the README's table of keys are the
// command table, entry by entry, in its order.
TEST(commands, the_manual_and_the_readme_list_the_table) {
  // The expected list, in table order. Comparing whole vectors means that a missing, extra or
  // swapped entry fails as well as a changed word.
  std::vector<std::pair<std::string, std::string>> table;
  for (const Command& command : commands()) table.emplace_back(keysOf(command), command.help);

  const std::string manual = fileText(SC5_SOURCE_DIR "/doc/sc5view.1");
  const size_t keys = manual.find(".SH KEYS\n");
  ASSERT_NE(keys, std::string::npos);
  // Cuts out the text from the heading to the next one. If KEYS is the last section, the second
  // find gives npos, and the count is still so large that substr stops at the end of the file.
  std::istringstream section(manual.substr(keys, manual.find("\n.SH ", keys + 1) - keys));
  std::vector<std::pair<std::string, std::string>> listed;
  std::string line;
  while (std::getline(section, line)) {
    // An entry is three lines: .TP, the keys after .B, and the help on a single line. Other lines
    // are skipped, and the two reads below take the rest of the entry.
    if (line.rfind(".TP", 0) != 0) continue;
    std::string name, help;
    std::getline(section, name);
    std::getline(section, help);
    // Checked before the next line drops three characters without looking at them.
    ASSERT_EQ(name.rfind(".B ", 0), 0u) << name;
    name = name.substr(3);
    // The manual's escapes: \e a backslash, \- a minus.
    for (const auto& [escape, plain] : {std::pair{"\\e", "\\"}, std::pair{"\\-", "-"}})
      for (size_t at; (at = name.find(escape)) != std::string::npos;) name.replace(at, 2, plain);
    // Escapes are undone in the keys but not in the help, which must stand in the manual just as
    // it does in the table.
    listed.emplace_back(name, help);
  }
  EXPECT_EQ(listed, table);

  const std::string readme = fileText(SC5_SOURCE_DIR "/README.md");
  // The two heading lines must be in the README exactly like this, as they are how the table is
  // found.
  const size_t head = readme.find("| Key | Does |\n|---|---|\n");
  ASSERT_NE(head, std::string::npos);
  std::istringstream rows(readme.substr(head));
  // Two reads step over the heading and the rule below it, so the loop begins at the first row of
  // keys.
  std::getline(rows, line);
  std::getline(rows, line);
  std::vector<std::pair<std::string, std::string>> tabled;
  // The keys are what stands in the code span, without its backticks. The help runs to the last
  // pipe of the line.
  const std::regex row(R"(^\| `([^`]+)` \| (.+) \|$)");
  std::smatch parts;
  // Stops at the first line that is not a row, which ends the table. `parts` points into `line`,
  // so its pieces are copied before the next read replaces the text.
  while (std::getline(rows, line) && std::regex_match(line, parts, row)) {
    // A table's pipe is written \| even inside a code span.
    std::string keys = parts[1];
    // Removes the backslash and leaves the pipe, once for each pair found.
    for (size_t at; (at = keys.find("\\|")) != std::string::npos;) keys.erase(at, 1);
    tabled.emplace_back(keys, parts[2]);
  }
  EXPECT_EQ(tabled, table);
}

// A sheet without cells has no rows to sort or keep: the view says so and
// goes on showing every row.
TEST_F(Commands, a_sheet_without_cells_is_neither_sorted_nor_filtered) {
  // The order must stay null after each attempt below; the sort and the comparison also have to
  // say why nothing happened.
  show(singleSheet({}));
  press(typed("o"));
  EXPECT_EQ(viewer_->shownOrder(), nullptr);
  says(*viewer_, "Sheet1 holds no cell: nothing to sort");
  press(typed("w> 0\n"));
  EXPECT_EQ(viewer_->shownOrder(), nullptr);
  says(*viewer_, "No row shown has A > 0: no filter added");
  press(typed("e"));
  EXPECT_EQ(viewer_->shownOrder(), nullptr);
  // Moving still works: A5 is reached although the sheet has no cells, whereas the ledger refuses
  // A301 as past its last row.
  press(typed("gA5\n"));
  at(*viewer_, 4, 0);
}

// g takes host's references; junk (the hardening suite's among it) is
// refused in words and leaves the cursor where it was.
TEST_F(Commands, go_to_refuses_junk_references_and_stays) {
  // Includes values just past a limit, such as row 0, IW (column 257) and row 32769, along with
  // signs, spaces, ranges and other notations. These are refused as no cell at all, unlike E1 in
  // the ledger, which is a cell outside the sheet and gets another message.
  const char* const junk[] = {
      "A",
      "1",
      "A0",
      "IW1",
      "A32769",
      "A99999",
      "ZZ1",
      "AAA1",
      "ZZZZZZZZZZZZZZZZZZZZ1",
      "A99999999999999999999",
      "A-1",
      "-A1",
      "A 1",
      " A1",
      "A1 ",
      "1A",
      "A1B",
      "A1.5",
      "A+1",
      "$A$1",
      "\u00C41",  // a letter, but not one of A to Z
      "Sheet2!A1",
      "A1:B2",
      "R1C1",
      "0x10",
  };
  show(ledger());
  // Starting away from A1 makes a jump to the sheet's start visible as a failure.
  press(typed("gC7\n"));
  for (const char* text : junk) {
    SCOPED_TRACE(text);
    press(typed(std::string("g") + text + "\n"));
    at(*viewer_, 6, 2);
    // The refusal repeats the reference as typed, with its case, signs and spaces.
    says(*viewer_, std::string("Not a cell: ") + text);
  }
  // A reference of 5001 characters; here the position alone is checked, not the wording.
  press(typed("g" + std::string(5000, 'Z') + "1\n"));
  at(*viewer_, 6, 2);
}

}  // namespace
