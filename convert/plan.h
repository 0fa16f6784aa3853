// The planner: a conversion as a front end asks for it (the command line's
// options, the Python package's arguments) becomes the job that converts
// every input, or one message saying why it cannot.  Every rule of what a
// conversion accepts lives here, so every front end accepts and refuses
// the same requests.
#pragma once

#include <string>
#include <vector>

#include "job.h"

namespace sc5convert {

// A request in the user's own words, not yet checked.
struct Request {
  std::vector<std::string> inputs;
  std::string format;  // a format's name (any case); empty: the output's extension, else the grid
  std::string output;  // empty or "-": standard output; a directory, or DIR/; else a file
  std::vector<std::string> sheets;  // numbers from 1 or names ("Sheet2"); empty: every sheet
  std::string columns;              // "B:F"; empty: every column
  std::string encoding = "cp437";
  bool raw = false;     // values as stored: shortest numbers, date serials
  bool values = false;  // numbers as stored, dates and times as dates (ISO 8601 in data formats)
  std::string dateFormat, timeFormat;
  std::string delimiter = ",";  // one character, or "\t"
  bool bom = false;
  bool safeCsv = false;
  std::string compression = "fast";  // of a workbook: fast or small
  int width = 0;                     // the grid's line width; 0: unlimited
  int threads = 0;                   // for one input's conversion; 0: as the process may use CPUs
  int jobs = 1;                      // inputs converted at once
  bool listSheets = false;
  bool describe = false;  // --info: the file described first, then its sheets
};

// The job `request` asks for; false with `error`, one line in plain
// words, for a request no conversion can carry out.
bool planJob(const Request& request, Job& job, std::string& error);

// Creates the output directory a job names, if any; false with `error`
// giving the system's reason.
bool makeOutputDirectory(const Job& job, std::string& error);

}  // namespace sc5convert
