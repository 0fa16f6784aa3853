// A located cell whose header began in the previous window: the walk steps
// back to its type byte with a seek, and the cell reader reads the header
// again through a refill, so that the host sees those calls and what it
// gives then is what is read.  A header wholly in the window is read once
// (the step back and the second read there cost no host call).
#include <gtest/gtest.h>

#include "sc5build/builder.h"
#include "support/recording_host.h"

namespace {

using namespace sc5build;
using namespace sc5test;

// "s OFFSET" for a seek, "r AT COUNT" for a read (a failed read delivers 0).
std::vector<std::string> calls(const MemoryFile& file) {
  std::vector<std::string> out;
  for (const FileCall& c : file.calls)
    out.push_back(c.what == 's' ? "s " + std::to_string(c.offset)
                                : "r " + std::to_string(c.offset) + " " + std::to_string(c.count));
  return out;
}

// A one-sheet file of two columns: row 0, then `cell` with its type byte
// at `at` (a filler record in the global part moves it there), then a
// number 7 and the sheet's end.
Bytes cellRecordAt(size_t at, const Record& cell) {
  FilePlan plan;
  plan.columns = 2;
  plan.sheets.push_back(Sheet{{}, {row(0)}});
  const size_t before = build(plan).size() - encode(sheetEnd()).size();
  const size_t filler = at - before;
  const size_t body = filler - 2 < 128 ? filler - 2 : filler - 3;
  plan.global.push_back(Record{9, Bytes(body, 0x55), body >= 128});
  plan.sheets.back().cells.push_back(cell);
  plan.sheets.back().cells.push_back(nextCell(numberBody(7)));
  Bytes bytes = build(plan);
  EXPECT_EQ(bytes[at], cell.type);
  return bytes;
}

const std::string kNumber7 = "Number 7 kind=0 flags=0x0 param=0x0 align=2";

// Opens and announces the sheet, then logs the host calls and deliveries of
// the first read only.
struct FirstRead {
  RecordingHost host;
  explicit FirstRead(Bytes bytes) : host(std::move(bytes)) {}
  void run() {
    EXPECT_EQ(host.open(), FxOk);
    host.section();
    host.log.clear();
    host.file.logCalls = true;
    host.read();
  }
};

struct PlainCase {
  const char* what;
  size_t at;
  Record cell;
  std::string delivered;
  bool steppedBack;  // the header began in the first window and ends in the second
};

TEST(located_cell, a_header_across_the_window_boundary_is_sought_and_read_again) {
  const std::string long130(130, 'w');
  const PlainCase cases[] = {
      {"a NextCellRecord whose type byte ends the first window", 511, nextCell(labelBody("ab")),
       "Text align=1 more=0 'ab'", true},
      {"a CellAtColumnRecord whose column byte begins the second window", 510,
       cellAt(0, labelBody("ab")), "Text align=1 more=0 'ab'", true},
      {"a two-byte length whose second byte begins the second window", 510,
       nextCell(labelBody(long130)), "", true},
      {"a two-byte header that ends the first window: read once", 510, nextCell(labelBody("ab")),
       "Text align=1 more=0 'ab'", false},
  };
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.what);
    FirstRead r(cellRecordAt(c.at, c.cell));
    const auto size = std::to_string(r.host.file.data.size());
    const auto rest = std::to_string(r.host.file.data.size() - 512);
    const auto fromCell = std::to_string(r.host.file.data.size() - c.at);
    const auto at = std::to_string(c.at);
    r.run();
    // The SheetEndRecord's step by its length 0 lands at the window's end:
    // outside it, so a seek.
    if (c.steppedBack)
      expectLog(calls(r.host.file), {"s 512", "r 512 " + rest, "s " + at, "s " + at,
                                     "r " + at + " " + fromCell, "s " + size});
    else
      expectLog(calls(r.host.file), {"s 512", "r 512 " + rest, "s " + size});
    if (!c.delivered.empty())
      expectLog(r.host.log, {c.delivered, "Break 4 0", kNumber7, "Break 4 0", "Break 2 0"});
    else
      expectLog(r.host.log, {"Text align=1 more=1 '" + std::string(128, 'w') + "'",
                             "More more=0 'ww'", "Break 4 0", kNumber7, "Break 4 0", "Break 2 0"});
  }
}

// The label of the first case, its type byte at 511.  Seeks of the read:
// 2 is the refill at 512 that takes the length byte, 3 the step back to
// 511, 4 the refill there; reads: 2 at 512, 3 at 511.
struct FailureCase {
  const char* what;
  std::vector<int> failingSeeks;
  int failingRead;
  std::vector<std::string> calls;
  std::vector<std::string> delivered;
};

TEST(located_cell, what_the_host_gives_when_the_header_is_read_again_is_what_is_read) {
  const FailureCase cases[] = {
      {"the step back's seek fails: the refill seeks again and reads the same bytes",
       {3},
       0,
       {"s 512", "r 512 27", "s 511", "s 511", "r 511 28", "s 539"},
       {"Text align=1 more=0 'ab'", "Break 4 0", kNumber7, "Break 4 0", "Break 2 0"}},
      // The host stands after the bytes it gave last (the end of the file):
      // the type reads as the end, the next refill at 511 gives the length
      // (50, the label's type byte), and the step back lands at 510, inside
      // row 0.  There the walk finds a record of type 0 and length 50, which
      // passes the file's end: the sheet ends.
      {"both seeks fail: the refill reads from where the host stands",
       {3, 4},
       0,
       {"s 512", "r 512 27", "s 511", "s 511", "r 539 0", "s 511", "r 511 28", "s 510", "s 510",
        "r 510 29", "s 562", "s 562", "r 562 0", "s 562", "r 562 0", "s 562", "r 562 0"},
       {"Empty", "Break 4 0", "Break 2 0"}},
      {"the read at the type byte fails: the same as the end of the file",
       {},
       3,
       {"s 512", "r 512 27", "s 511", "s 511", "r 511 0", "s 511", "r 511 28", "s 510", "s 510",
        "r 510 29", "s 562", "s 562", "r 562 0", "s 562", "r 562 0", "s 562", "r 562 0"},
       {"Empty", "Break 4 0", "Break 2 0"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    FirstRead r(cellRecordAt(511, nextCell(labelBody("ab"))));
    ASSERT_EQ(r.host.file.data.size(), 539u);
    r.host.file.failSeekCalls = c.failingSeeks;
    r.host.file.failReadAt = c.failingRead;
    r.run();
    expectLog(calls(r.host.file), c.calls);
    expectLog(r.host.log, c.delivered);
  }
}

// Sheet 0's directory offset lies past the end of the file, and the host
// refuses seeks there: its window is filled from where the host stands (at
// 512, after the open's first read), so the walk reads the file's second
// window as if it stood at 65536.  The number's type byte ends that window;
// the refill for its length is refused its seek too and reads on at 1024,
// which happens to be the bytes that follow.  Stepping back and reading the
// header again is refused as well, and the host is at the end of the file:
// an empty cell where the number stood, then the end of the sheet.
TEST(located_cell, a_window_filled_from_elsewhere_is_not_read_twice_the_same_way) {
  // Row 1 at 512, its label at 516, a record of another type after it and
  // the number at 1023.
  std::vector<Record> cells = {row(0),
                               cellAt(0, labelBody("")),
                               row(1),
                               nextCell(labelBody("ab")),
                               Record{9, Bytes(494, 0x99)},
                               nextCell(numberBody(7))};
  Bytes bytes;
  for (size_t pad = 0; pad < 600 && bytes.empty(); ++pad) {
    cells[1] = cellAt(0, labelBody(std::string(pad, 'p')));
    const Bytes candidate = singleSheet(cells, 100, 2);
    const size_t start = candidate[20] | candidate[21] << 8;
    if (start + encode(cells[0]).size() + encode(cells[1]).size() == 512) bytes = candidate;
  }
  ASSERT_FALSE(bytes.empty());
  ASSERT_EQ(bytes[512], 17);   // RowRecord
  ASSERT_EQ(bytes[1023], 50);  // NextCellRecord
  bytes[21] = 0x00;            // sheet 0 at 0x10000
  bytes[22] = 0x01;
  bytes[23] = 0x00;
  bytes[20] = 0x00;
  const std::string size = std::to_string(bytes.size());
  const std::string tail = std::to_string(bytes.size() - 1024);

  RecordingHost host(bytes);
  host.file.failSeeksPastData = true;
  host.file.logCalls = true;
  ASSERT_EQ(host.open(), FxOk);
  expectLog(calls(host.file), {"s 0", "r 0 512", "s 65536", "s 65536", "r 512 512"});
  host.section();
  host.log.clear();
  host.file.calls.clear();
  host.logBreaks = false;
  host.read();
  const std::string atEnd = "r " + size + " 0";
  expectLog(calls(host.file),
            {"s 66048", "r 1024 " + tail, "s 66047", "s 66047", atEnd, "s 66047", atEnd, "s 66047",
             atEnd, "s 66047", "s 66047", atEnd, "s 66047", atEnd, "s 66047", atEnd});
  expectLog(host.log,
            {"Empty", "Empty", "Empty", "Text align=1 more=0 'ab'", "Empty", "Break 2 0"});
}

}  // namespace
