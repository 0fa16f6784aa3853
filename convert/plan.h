// The planner: a conversion as a front end asks for it (the command line's
// options, the Python package's arguments) becomes the job that converts
// every input, or one message saying why it cannot.  Every rule of what a
// conversion accepts lives here, so every front end accepts and refuses
// the same requests.
#pragma once

#include <string>
#include <vector>

#include "job.h"
#include "request.h"

namespace sc5convert {

// The job `request` asks for; false with `error`, one line in plain
// words, for a request no conversion can carry out.
bool planJob(const Request& request, Job& job, std::string& error);

// The sheets (0-based) of --sheet's values, each a number from 1 or a
// name, or several as "1,3": in the order asked, each once ("--sheet 3,1"
// is sheet 3, then sheet 1); false with `error` for one that is neither.
bool parseSheetList(const std::vector<std::string>& lists, std::vector<int>& sheets,
                    std::string& error);

// Creates the output directory a job names, if any; false with `error`
// giving the system's reason.
bool makeOutputDirectory(const Job& job, std::string& error);

}  // namespace sc5convert
