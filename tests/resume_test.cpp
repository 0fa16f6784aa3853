// Resume points and delivery properties over generated multi-sheet files:
// pausing after every cell, saving and restoring the position (into the
// same or a fresh proc block), and short reads, all give the same output
// calls as one uninterrupted read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "input/block_reader.h"
#include "sc5build/generator.h"
#include "support/recording_host.h"

namespace {

using namespace sc5build;
using namespace sc5test;

constexpr uint32_t kSeeds = 40;

std::vector<std::string> uninterrupted(const Bytes& bytes) {
  RecordingHost host(bytes);
  return host.readAll();
}

enum class Restore { None, SameBlock, FreshBlock };

// Answers 1 to every break after a cell; after each read call, takes the
// position and puts it back as `restore` says.
std::vector<std::string> pausedEverywhere(const Bytes& bytes, Restore restore) {
  RecordingHost host(bytes);
  host.breakAnswer = [] { return int16_t{1}; };
  EXPECT_EQ(host.open(), FxOk);
  for (int guard = 0; guard < 1'000'000; ++guard) {
    host.endKind = 0;
    if (guard == 0 || host.log.back().rfind("Break 3", 0) == 0) host.section();
    host.read();
    if (host.endKind == FxBreakLastSheetEnd) return host.log;
    if (restore == Restore::None) continue;
    uint8_t saved[SC5_POSITION_SIZE];
    host.api.streamTell(host.local, host.proc);
    host.api.getData(saved, host.proc);
    if (restore == Restore::FreshBlock) {
      host.freshProcBlock();
      EXPECT_EQ(host.open(), FxOk);
    }
    host.api.setData(saved, host.proc);
    EXPECT_EQ(host.api.streamSeek(host.local, host.proc), FxOk);
  }
  ADD_FAILURE() << "did not end";
  return host.log;
}

TEST(resume, pausing_after_every_cell_changes_nothing) {
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    const Bytes bytes = generateFile(seed);
    const auto expected = uninterrupted(bytes);
    expectLog(pausedEverywhere(bytes, Restore::None), expected);
    expectLog(pausedEverywhere(bytes, Restore::SameBlock), expected);
  }
}

TEST(resume, restoring_into_a_fresh_block_changes_nothing_without_row_formats) {
  GeneratorOptions options;
  options.rowFormats = false;
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    const Bytes bytes = generateFile(seed, options);
    expectLog(pausedEverywhere(bytes, Restore::FreshBlock), uninterrupted(bytes));
  }
}

TEST(resume, a_fresh_block_finishes_a_resumed_row_without_its_row_attributes) {
  // The row's format centres numbers; a fresh block has not read that RowRecord.
  const Bytes bytes = singleSheet({row(0, 0xC0), cellAt(0, numberBody(1)), nextCell(numberBody(2)),
                                   row(1, 0xC0), cellAt(0, numberBody(3))},
                                  5, 2);
  RecordingHost host(bytes);
  host.breakAnswer = [] { return int16_t{1}; };
  ASSERT_EQ(host.open(), FxOk);
  host.section();
  host.read();
  uint8_t saved[SC5_POSITION_SIZE];
  host.api.streamTell(host.local, host.proc);
  host.api.getData(saved, host.proc);
  host.freshProcBlock();
  ASSERT_EQ(host.open(), FxOk);
  host.api.setData(saved, host.proc);
  host.api.streamSeek(host.local, host.proc);
  host.log.clear();
  host.breakAnswer = [] { return int16_t{0}; };
  host.logBreaks = false;
  host.read();
  expectLog(host.log, {"Number 2 kind=0 flags=0x0 param=0x0 align=2", "Empty",
                       "Number 3 kind=0 flags=0x0 param=0x0 align=3", "Break 2 0"});
}

TEST(resume, short_reads_of_every_size_change_nothing) {
  const Bytes bytes = generateFile(7);
  const auto expected = uninterrupted(bytes);
  for (uint32_t size = 1; size <= 511; ++size) {
    SCOPED_TRACE(size);
    RecordingHost host(bytes);
    host.file.readSize = size;
    expectLog(host.readAll(), expected);
  }
}

TEST(resume, position_in_the_middle_of_a_row_of_the_third_sheet_into_a_fresh_block) {
  FilePlan plan;
  plan.columns = 6;
  for (int s = 0; s < 3; ++s)
    plan.sheets.push_back(
        Sheet{{sheetDefaults(static_cast<uint8_t>(8 + s), 1, 0)},
              {row(0), cellAt(0, labelBody("a")), row(2), nextCell(numberBody(s * 10 + 1)),
               nextCell(numberBody(s * 10 + 2)), cellAt(4, numberBody(s * 10 + 4)),
               nextCell(labelBody("tail")), row(3), cellAt(1, numberBody(99))}});
  const Bytes bytes = build(plan);
  const auto expected = uninterrupted(bytes);

  // Read up to the cell at C3 of the third sheet (number 22), then pause.
  RecordingHost host(bytes);
  bool pause = false;
  host.breakAnswer = [&] { return static_cast<int16_t>(pause ? 1 : 0); };
  ASSERT_EQ(host.open(), FxOk);
  host.section();
  host.read();
  host.section();
  host.read();
  host.section();
  pause = true;
  const std::string pausedAfter = "Number 22 kind=0 flags=0x0 param=0x0 align=2";
  while (std::find(host.log.begin(), host.log.end(), pausedAfter) == host.log.end()) host.read();
  uint8_t saved[SC5_POSITION_SIZE];
  host.api.streamTell(host.local, host.proc);
  host.api.getData(saved, host.proc);

  RecordingHost fresh(bytes);
  ASSERT_EQ(fresh.open(), FxOk);
  fresh.api.setData(saved, fresh.proc);
  ASSERT_EQ(fresh.api.streamSeek(fresh.local, fresh.proc), FxOk);
  fresh.readRemaining();
  // The fresh block announces the sheet again before it goes on.
  const auto announced = std::find(fresh.log.begin(), fresh.log.end(), "ColumnsEnd");
  std::vector<std::string> joined = host.log;
  joined.insert(joined.end(), announced + 1, fresh.log.end());
  expectLog(joined, expected);
}

TEST(resume, position_taken_right_after_open_returns_to_the_start) {
  const Bytes bytes = generateFile(3);
  const auto expected = uninterrupted(bytes);
  RecordingHost host(bytes);
  ASSERT_EQ(host.open(), FxOk);
  uint8_t saved[SC5_POSITION_SIZE];
  host.api.getData(saved, host.proc);
  host.readRemaining();
  host.log.clear();
  host.api.setData(saved, host.proc);
  ASSERT_EQ(host.api.streamSeek(host.local, host.proc), FxOk);
  host.readRemaining();
  expectLog(host.log, expected);
}

TEST(resume, tell_after_seek_keeps_the_offset_and_a_failed_seek_is_reported) {
  const Bytes bytes = generateFile(5);
  RecordingHost host(bytes);
  ASSERT_EQ(host.open(), FxOk);
  FilterState& s = host.proc->state;
  for (const int32_t target : {s.resumeOffset, int32_t{3}, int32_t{2000}}) {
    SCOPED_TRACE(target);
    s.resumeOffset = target;
    ASSERT_EQ(host.api.streamSeek(host.local, host.proc), FxOk);
    host.api.streamTell(host.local, host.proc);
    EXPECT_EQ(s.resumeOffset, target);
  }
  s.resumeOffset = 1000;
  host.file.failSeekAt = host.file.seeks + 1;
  EXPECT_EQ(host.api.streamSeek(host.local, host.proc), FxSeekFailed);
  EXPECT_EQ(sc5::currentPosition(s), 1000);
}

TEST(resume, restored_sheet_is_reloaded_by_section_and_read) {
  FilePlan plan;
  plan.columns = 2;
  plan.sheets = {Sheet{{sheetDefaults(5, 1, 0)}, {row(0), cellAt(0, numberBody(1))}},
                 Sheet{{sheetDefaults(7, 1, 0)}, {row(0), cellAt(1, numberBody(2))}}};
  const Bytes bytes = build(plan);
  RecordingHost first(bytes);
  ASSERT_EQ(first.open(), FxOk);
  first.read();  // ends sheet 0, walk at the start of sheet 1
  uint8_t saved[SC5_POSITION_SIZE];
  first.api.streamTell(first.local, first.proc);
  first.api.getData(saved, first.proc);
  for (const bool viaSection : {true, false}) {
    SCOPED_TRACE(viaSection);
    RecordingHost host(bytes);
    host.logBreaks = false;
    ASSERT_EQ(host.open(), FxOk);
    host.api.setData(saved, host.proc);
    host.api.streamSeek(host.local, host.proc);
    if (viaSection) host.section();
    host.read();
    EXPECT_EQ(host.proc->state.loadedSheet, 1);
    EXPECT_EQ(host.proc->state.defaultWidth, 7);
    EXPECT_EQ(host.log[host.log.size() - 2], "Number 2 kind=0 flags=0x0 param=0x0 align=2");
  }
}

}  // namespace

namespace {

using namespace sc5build;
using namespace sc5test;

// Every read and every seek of a whole read failing in turn: the failure
// reads as the end of the file, the reading goes on and always ends.
TEST(resume, a_failing_read_or_seek_at_any_call_still_ends_the_file) {
  const Bytes bytes = generateFile(9, {3, 40, 8, true, 12});
  RecordingHost clean(bytes);
  const auto expected = clean.readAll();
  const int reads = clean.file.reads;
  const int seeks = clean.file.seeks;
  ASSERT_GT(reads, 3);
  for (const bool failSeek : {false, true}) {
    for (int call = 1; call <= (failSeek ? seeks : reads); ++call) {
      SCOPED_TRACE(testing::Message() << (failSeek ? "seek " : "read ") << call);
      RecordingHost host(bytes);
      (failSeek ? host.file.failSeekAt : host.file.failReadAt) = call;
      if (host.open() != FxOk) continue;  // the failure fell on the file's global part
      host.readRemaining(10'000);
      ASSERT_FALSE(host.log.empty());
      EXPECT_EQ(host.log.back(), "Break 2 0");
      // Whatever was delivered before the failure is what a clean read delivers.
      EXPECT_EQ(host.log[0], expected[0]);
    }
  }
}

// A sheet the directory places at 0x7FFFFE00, in a file of 1024 bytes whose
// host refuses seeks past its data: the layout's seek fails and the window
// is filled from where the host stands, the sheet's 512 bytes right after
// the global part's first window.  That window would end at 2^31, which wraps, so
// a restored position inside it is not in the window: the seek is made, it
// fails, and the read meets the end of the file instead of the label.
TEST(resume, a_window_ending_past_2_31_holds_no_restored_position) {
  const Bytes sheet = encode({row(0), cellAt(0, labelBody("far")), sheetEnd()});
  const char signature[] = "SuperCalc90b";
  Bytes bytes(signature, signature + 12);
  const Bytes filler(512 - 12 - 6 - 3 - 6, 0);  // a record of no meaning, up to the directory
  const Bytes global =
      encode({dimensions(100, 26), Record{99, filler, true}, Record{33, {0x00, 0xFE, 0xFF, 0x7F}}});
  ASSERT_EQ(bytes.size() + global.size(), 512u);
  bytes.insert(bytes.end(), global.begin(), global.end());
  bytes.insert(bytes.end(), sheet.begin(), sheet.end());
  bytes.resize(bytes.size() + 512 - sheet.size(), 0);

  RecordingHost host(bytes);
  host.file.failSeeksPastData = true;
  ASSERT_EQ(host.open(), FxOk);
  EXPECT_EQ(host.proc->state.resumeOffset, 0x7FFFFE00);
  EXPECT_EQ(host.api.streamSeek(host.local, host.proc), FxSeekFailed);
  host.section();
  host.log.clear();
  host.read();
  expectLog(host.log, {"Break 2 0"});
}

}  // namespace
