// What converts every input: the format, where the outputs go, the sheets
// and the writers' options, as one checked record that the planner makes
// and the conversion, the listing and the front ends read.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cell_ref.h"
#include "output.h"
#include "row_plan.h"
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
  // Only these rows, moved up so that the first is the writer's row 0: a
  // part of a sheet written as a sheet of its own.  Only the first sheet
  // asked for is written, and the reading ends with its part: what lies
  // beyond is not read (a cut or unreadable part there is not seen).
  // None: every row of every sheet asked for, and the whole file read.
  std::optional<RowSpan> rows;
  // The rows of every sheet written and their order, as the options ask
  // (--header-row, --rows, --where, --sort).
  RowChoice rowChoice;
  // Or the rows themselves, sheet rows (0-based, each at most once) in the
  // order they are written, for every sheet written: the rows a view shows,
  // maybe none.  None: as rowChoice says.
  std::optional<std::vector<int32_t>> rowOrder;
  // Asked now and then while a sheet is read, with the share of the input
  // read so far (0 to 1); false stops the conversion, and nothing of it is
  // put in place.  Null: never asked.
  std::function<bool(double done)> keepGoing;
  // Put in the names of the outputs' temporary files (.sc5-TAG-XXXXXX), so
  // that whoever asked for them knows its own; empty: .sc5-XXXXXX.
  std::string temporaryTag;
};

}  // namespace sc5convert
