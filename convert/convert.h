// Converting one input file: opening it through the host library, choosing
// its outputs, and driving its sheets through a format writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "module.h"
#include "opened_output.h"
#include "reader.h"
#include "writer.h"

namespace sc5convert {

enum class Destination { StandardOutput, File, Directory };

// What converts every input: made by planJob (plan.h), which checks it.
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

class Committer;

// Converts `input`; false when it failed (after complaining, from the
// input's own threads too when its sheets convert side by side).  Its
// completed outputs are committed here, or by `committer` when given.
bool convertFile(const sc5host::Module& module, const std::string& input, const Job& job,
                 const Complain& complain, Committer* committer = nullptr);

// The file a listing (-o FILE with --list-sheets or --info) is written to;
// null with `error` for an input or a file that cannot be written.
std::unique_ptr<Output> openListing(const Job& job, std::string& error);

// Reads the reader's next sheet into `writer`, measuring it first (a second
// read from a saved position) when `measureFirst`; false after the last.
bool writeSheet(sc5host::Reader& reader, FormatWriter& writer, bool measureFirst);

// The time a workbook made of `input` records as its creation:
// SOURCE_DATE_EPOCH when set, else the input's modification time (now for
// standard input), so that one input gives one file.
int64_t creationTime(const std::string& input);

// The name an input's outputs take in a directory: its file name without
// the extension ("stdin" for standard input).
std::string stemOf(const std::string& input);

}  // namespace sc5convert
