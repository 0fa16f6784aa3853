// The viewer's suites: a sheet built with sc5build and written to a file of
// its own, shown by a Viewer on a recording screen, driven by keys.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sc5build/builder.h"
#include "sc5view/view/recording_screen.h"
#include "sc5view/view/viewer.h"
#include "support/built_module.h"

namespace viewer_test {

using namespace sc5build;
using sc5view::Key;

// The ledger every command is tried on: three sheets; the first with a
// heading row and 299 rows below it of a region (A), a count (B: the row's
// number, general) and a revenue (C: 1.5 times it, currency with 2
// decimals), with "Target 42" in A151; columns A:D announced.
inline constexpr int kLedgerRows = 300;

inline Bytes ledger() {
  FilePlan plan;
  plan.rows = 2000;
  plan.columns = 4;
  static const char* const kRegions[] = {"North", "South", "East"};
  Sheet first;
  first.layout = {sheetDefaults(0, 1, 0x00), columnFormat(0, 12), columnFormat(1, 10),
                  columnFormat(2, 12, 0x20)};
  first.cells = {row(0), cellAt(0, labelBody("Region")), nextCell(labelBody("Units")),
                 nextCell(labelBody("Revenue"))};
  for (uint16_t r = 1; r < kLedgerRows; ++r) {
    first.cells.push_back(row(r));
    first.cells.push_back(cellAt(0, labelBody(r == 150 ? "Target 42" : kRegions[(r - 1) % 3])));
    first.cells.push_back(nextCell(numberBody(r)));
    first.cells.push_back(nextCell(numberBody(r * 1.5)));
  }
  Sheet second;
  second.cells = {row(0), cellAt(0, labelBody("Second")), row(1), cellAt(1, numberBody(7))};
  Sheet third;
  third.cells = {row(0), cellAt(0, labelBody("Third"))};
  plan.sheets = {first, second, third};
  return build(plan);
}

class ViewerTest : public ::testing::Test {
 public:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    directory_ = std::filesystem::temp_directory_path() /
                 ("viewer_test_" + std::to_string(getpid()) + "_" + info->name());
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    // Paths typed into the view are relative to the test's directory.
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
  }
  void TearDown() override {
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(directory_);
  }

  std::string path(const std::string& name) const { return (directory_ / name).string(); }

  static void write(const std::string& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Shows `bytes` (written to a file) on a screen of `height` x `width`.
  void show(const Bytes& bytes, int height = 24, int width = 100,
            sc5view::ViewerOptions options = {}) {
    const std::string file = path("shown.sc5");
    write(file, bytes);
    options.path = file;
    if (!readAhead) options.readAheadPositions = 0;
    if (options.clipboardFile.empty()) options.clipboardFile = path("clipboard");
    screen_ = std::make_unique<sc5view::RecordingScreen>(height, width);
    viewer_ = std::make_unique<sc5view::Viewer>(builtModule(), options);
    std::string error;
    ASSERT_TRUE(viewer_->open(error)) << error;
    status_ = viewer_->run(*screen_);
  }

  // Types the keys and lets the view run them; the exit status so far.
  int press(const std::vector<Key>& keys) {
    for (const Key key : keys) screen_->type(key);
    status_ = viewer_->run(*screen_);
    return status_;
  }

  // The same, with `during` typed while the work those keys start reads
  // on: it comes at that work's `afterPolls`-th look for a key.
  int press(const std::vector<Key>& keys, Key during, int afterPolls) {
    for (const Key key : keys) screen_->type(key);
    screen_->typeDuringWork(during, afterPolls);
    status_ = viewer_->run(*screen_);
    return status_;
  }

  const std::string& status() const { return viewer_->statusLine(); }

  bool readAhead = false;  // while nobody types (screen_->idle)
  std::filesystem::path directory_, home_;
  std::unique_ptr<sc5view::RecordingScreen> screen_;
  std::unique_ptr<sc5view::Viewer> viewer_;
  int status_ = 0;
};

}  // namespace viewer_test
