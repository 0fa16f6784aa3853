// An output with its writer, and the committing of one input's outputs:
// what the conversion hands over and the committing thread takes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output.h"
#include "writer.h"

namespace sc5view {

// Reports one line "sc5view: FILE: what" on standard error.
using Complain = std::function<void(const std::string& file, const std::string& what)>;

// An output and its writer.
struct OpenedOutput {
  std::unique_ptr<Output> output;
  std::unique_ptr<FormatWriter> writer;
};

// Syncs every one of an input's completed outputs, then puts each in
// place; false (after complaining) when one fails, the others then
// abandoned with it.
bool commitOutputs(std::vector<OpenedOutput>& outputs, const Complain& complain);

}  // namespace sc5view
