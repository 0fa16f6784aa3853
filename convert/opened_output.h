// An output with its writer, and the committing of one input's outputs,
// all or nothing: what the conversion hands over and the committing
// thread takes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output.h"
#include "writer.h"

namespace sc5convert {

// Reports one line "sc5view: FILE: what" on standard error.
using Complain = std::function<void(const std::string& file, const std::string& what)>;

// An output and its writer.
struct OpenedOutput {
  std::unique_ptr<Output> output;
  std::unique_ptr<FormatWriter> writer;
};

// What committing one input changes: its completed outputs, each put in
// place under its name, and the files of an earlier, longer run under
// names of the same shape beyond this run's set (pages, sheets), removed.
struct InputOutputs {
  std::vector<OpenedOutput> outputs;
  std::vector<std::string> stale;
};

// Syncs every file of the input's outputs, checks that every name can be
// changed, then changes them all with the earlier files kept aside, and
// removes those only once every change is made.  When a change fails, the
// ones made are undone from the kept files and every output is abandoned;
// false after complaining about the file that failed.  A signal's cleaning
// waits until the changes are made or undone.
bool commitOutputs(InputOutputs& input, const Complain& complain);

}  // namespace sc5convert
