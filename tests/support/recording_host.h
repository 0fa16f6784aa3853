// A host for tests that logs every output call of the module with its
// arguments, one line each, and checks that the user values come back.
// Tests compare the log with a written-out list (expectLog shows the first
// difference with its neighbours).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sc5build/builder.h"
#include "support/linked_module.h"
#include "support/memory_file.h"

namespace sc5test {

struct RecordingHost {
  const sc5host::Routines& api;
  MemoryFile file;
  ProcBlock* proc = nullptr;
  LocalBlock* local = nullptr;
  std::vector<std::string> log;
  bool logBreaks = true;
  // Answer to SoBreak(4); others are logged and answered 0.
  std::function<int16_t()> breakAnswer = [] { return int16_t{0}; };
  // The range SoQueryRange stores; registered only when set.
  bool answerRange = false;
  uint16_t first = 0;
  uint16_t last = 0xFFFF;
  // The last end kind seen (2 or 3), 0 before any.
  int32_t endKind = 0;
  uint32_t user1 = 0;
  uint32_t user2 = 0;

  explicit RecordingHost(std::vector<uint8_t> bytes,
                         const sc5host::Routines& module = linkedModule());
  ~RecordingHost();
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  // Registers the output routines and user values on `proc`.
  void registerRoutines();
  // Replaces the proc block by a fresh one (bound to the same file).
  void freshProcBlock();

  int16_t open(OpenInfoRecord* info = nullptr);
  void section();
  void read();
  // Open, then every sheet: section, and reads until it ends.
  std::vector<std::string> readAll(int maxReads = 1'000'000);
  // Reads every sheet from the current state on.
  void readRemaining(int maxReads = 1'000'000);
};

// Fails the current test at the first line where `actual` and `expected`
// differ, printing a few lines on either side.
void expectLog(const std::vector<std::string>& actual, const std::vector<std::string>& expected);

}  // namespace sc5test
