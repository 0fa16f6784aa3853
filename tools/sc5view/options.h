// The command line: parsed into Options as the user gave them, then planned
// into the Job that converts every input.
#pragma once

#include <string>
#include <vector>

#include "convert.h"

namespace sc5view {

struct Options {
  std::vector<std::string> inputs;
  std::string to, output, columns, encoding = "cp437", delimiter = ",", modulePath, dateFormat,
                                   timeFormat;
  std::vector<int> sheets;  // 1-based
  bool listSheets = false, raw = false, bom = false, info = false, quiet = false, safeCsv = false,
       view = false, noView = false;
  int jobs = 1;
  int width = 0;    // the grid's line width; 0: unlimited
  int threads = 0;  // for one input's conversion; 0: as the machine has cores
};

// Shows a usage error: one line in plain words, the usage line and where to
// read more.  Returns the exit status of a usage error, 2.
int usageError(const std::string& what);

// Parses the command line.  Returns -1 to go on, else the exit status
// (0 after --help or --version, 2 for a usage error, with its message shown).
int parseOptions(int argc, char** argv, Options& options);

// Whether to show the interactive view: asked with --view, or by default
// for one file shown on a terminal (no -t, -o, --list-sheets or --info);
// false with `error` set for --view where it cannot be.
bool wantsView(const Options& options, bool terminal, std::string& error);

// The job the options describe; false with `error` for a usage error.
bool planJob(const Options& options, Job& job, std::string& error);

// Creates the output directory a job names, if any; false with `error`
// giving the system's reason.
bool makeOutputDirectory(const Job& job, std::string& error);

}  // namespace sc5view
