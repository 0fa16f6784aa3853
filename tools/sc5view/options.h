// The command line: parsed into Options as the user gave them; the
// conversion they ask for is planned by convert/plan.
#pragma once

#include <string>
#include <vector>

#include "option_table.h"
#include "plan.h"

namespace sc5view {

struct Options {
  sc5convert::Request request;  // what to convert, and how
  std::string modulePath;
  bool info = false, quiet = false, view = false, noView = false;
};

// Shows a usage error: one line in plain words, the usage line and where to
// read more.  Returns the exit status of a usage error, 2.
int usageError(const std::string& what);

// Parses the command line.  Returns -1 to go on, else the exit status
// (0 after --help or --version, 2 for a usage error, with its message shown).
// The conversion options come from `table`, the conversion's own unless
// a test gives another.
int parseOptions(
    int argc, char** argv, Options& options,
    const std::vector<sc5convert::ConversionOption>& table = sc5convert::conversionOptions());

// What --help shows.
std::string helpText(
    const std::vector<sc5convert::ConversionOption>& table = sc5convert::conversionOptions());

// Whether to show the interactive view: asked with --view, or by default
// for one file shown on a terminal (no -t, -o, --list-sheets or --info);
// false with `error` set for --view where it cannot be.
bool wantsView(const Options& options, bool terminal, std::string& error);

}  // namespace sc5view
