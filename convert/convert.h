// Converting one input file: opening it through the host library, choosing
// its outputs, and driving its sheets through a format writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "job.h"
#include "module.h"
#include "opened_output.h"
#include "pipeline.h"
#include "reader.h"
#include "writer.h"

namespace sc5convert {

class Committer;

// How converting an input ended: done, with the first sheet that was cut
// short (-1 when none; what it holds was converted); stopped by the job's
// keepGoing, with nothing put in place; or failed, after complaining.
struct Converted {
  enum class End { Done, Stopped, Failed };
  End end = End::Failed;
  int truncatedSheet = -1;
};

// Converts `input`, complaining about what fails (from the input's own
// threads too when its sheets convert side by side).  Its completed
// outputs are committed here, or by `committer` when given.
Converted convertInput(const sc5host::Module& module, const std::string& input, const Job& job,
                       const Complain& complain, Committer* committer = nullptr);

// The same, true when it is done and nothing was cut short; a cut input is
// complained about.
bool convertFile(const sc5host::Module& module, const std::string& input, const Job& job,
                 const Complain& complain, Committer* committer = nullptr);

// The file a listing (-o FILE with --list-sheets or --info) is written to;
// null with `error` for an input or a file that cannot be written.
std::unique_ptr<Output> openListing(const Job& job, std::string& error);

// Reads the reader's next sheet into `writer`, measuring it first (a second
// read from a saved position, returned to, so that a sheet is measured
// without being held in memory) when `measureFirst`; false after the last.
// Pipelined on the writer's threads when it has more than one and renders
// its cells, or on `shape` when given.
bool writeSheet(sc5host::Reader& reader, FormatWriter& writer, bool measureFirst,
                const PipelineShape* shape = nullptr);

// The time a workbook made of `input` records as its creation:
// SOURCE_DATE_EPOCH when set, else the input's modification time (now for
// standard input), so that one input gives one file.
int64_t creationTime(const std::string& input);

// The name an input's outputs take in a directory: its file name without
// the extension ("stdin" for standard input).
std::string stemOf(const std::string& input);

}  // namespace sc5convert
