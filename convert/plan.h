// The planner: a conversion as a front end asks for it (the command line's
// options, the Python package's arguments) becomes the job that converts
// every input, or one message saying why it cannot.  Every rule of what a
// conversion accepts lives here, so every front end accepts and refuses
// the same requests.
#pragma once

#include <string>
#include <vector>

#include "convert.h"
#include "request.h"

namespace sc5convert {

// The job `request` asks for; false with `error`, one line in plain
// words, for a request no conversion can carry out.
bool planJob(const Request& request, Job& job, std::string& error);

// Creates the output directory a job names, if any; false with `error`
// giving the system's reason.
bool makeOutputDirectory(const Job& job, std::string& error);

}  // namespace sc5convert
