// What converts every input: the format, where the outputs go, the sheets
// and the writers' options, as one checked record that the planner makes
// and the conversion, the listing and the front ends read.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "output.h"
#include "writer.h"

namespace sc5host {
struct ReadProgress;
}

namespace sc5convert {

enum class Destination { StandardOutput, File, Directory };

// Made by planJob (plan.h), which checks it.
struct Job {
  Format format = Format::Grid;
  Destination destination = Destination::StandardOutput;
  std::string output;       // the file or directory
  std::vector<int> sheets;  // 0-based; empty: every sheet
  bool listSheets = false;
  bool describe = false;  // with listSheets: a line about the file first (--info FILE)
  WriteOptions write;
  std::vector<std::string> inputs;  // every input, never to be written over
  // The inputs' files as (device, inode), sorted, taken when planned: what
  // an output must not be.  Empty when not taken: then each is looked at.
  std::vector<std::pair<uint64_t, uint64_t>> inputFiles;
  sc5host::ReadProgress* progress = nullptr;
  Output* listing = nullptr;             // where listSheets writes; null: standard output
  std::atomic<int>* streamed = nullptr;  // inputs begun on standard output so far
};

}  // namespace sc5convert
