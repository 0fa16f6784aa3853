// Parsing the command line with CLI11.
#include "options.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "encoding.h"
#include "formats.h"
#include "terminal_text.h"

#ifndef SC5VIEW_VERSION
#define SC5VIEW_VERSION "unknown"
#endif

namespace sc5view {

using sc5convert::formatNames;
using sc5convert::Request;

namespace {

std::vector<std::string> encodingNames() {
  std::vector<std::string> names;
  for (const sc5host::EncodingName& e : sc5host::kEncodings) names.emplace_back(e.name);
  return names;
}

}  // namespace

int usageError(const std::string& what) {
  std::fprintf(stderr,
               "sc5view: %s\nusage: sc5view [OPTIONS] FILE...\n"
               "Try 'sc5view --help' for more information.\n",
               sc5host::terminalSafe(what).c_str());
  return 2;
}

int parseOptions(int argc, char** argv, Options& o) {
  Request& r = o.request;
  CLI::App app{"sc5view: shows and converts SuperCalc 5 spreadsheet files"};
  app.add_option("files", r.inputs, "SuperCalc 5 files to show or convert (- for standard input)");
  app.add_option("-t,--to", r.format, "Output format")
      ->transform(CLI::IsMember(formatNames(), CLI::ignore_case));
  app.add_option("-o,--output", r.output,
                 "Output file, directory (DIR/: one output per input, per sheet for CSV and TSV) "
                 "or - for standard output");
  app.add_flag("--list-sheets", r.listSheets, "List each sheet with its number and size");
  app.add_option("--sheet", r.sheets,
                 "Only this sheet: its number from 1, or its name (Sheet2); "
                 "repeatable")
      ->allow_extra_args(false);
  app.add_option("--columns", r.columns, "Only these columns, as B:F");
  app.add_flag("--raw", r.raw, "Values exactly as stored instead of as shown (dates as serials)");
  app.add_flag("--values", r.values,
               "Numbers as stored (no currency signs, separators or percent), dates and times as "
               "dates (ISO 8601 in CSV, TSV, JSON and JSON Lines, or --date-format's)");
  app.add_option("--date-format", r.dateFormat,
                 "strftime pattern for dates (ISO 8601 %Y-%m-%d in CSV, TSV, JSON and JSON Lines "
                 "by default)");
  app.add_option("--time-format", r.timeFormat,
                 "strftime pattern for times of day (%H:%M:%S in CSV, TSV, JSON and JSON Lines "
                 "by default)");
  app.add_option("--encoding", r.encoding, "Code page of the file's text")
      ->transform(CLI::IsMember(encodingNames(), CLI::ignore_case));
  app.add_option("--delimiter", r.delimiter, "CSV field delimiter (one character, or \\t)");
  app.add_flag("--bom", r.bom, "Begin CSV and TSV with a UTF-8 byte order mark");
  app.add_flag("--safe-csv", r.safeCsv,
               "Prefix texts beginning with = + - @ with ' so that spreadsheets keep them as text");
  app.add_flag("--info", o.info,
               "Show the module's information items and where it was loaded from; with files, "
               "what each holds");
  app.add_option("-j,--jobs", r.jobs, "Convert this many files in parallel (with -o DIR/)")
      ->check(CLI::Range(1, 256));
  app.add_option("--width", r.width,
                 "Grid lines of at most N characters: the columns in bands, one after another "
                 "(the terminal's width when standard output is a terminal)")
      ->check(CLI::Range(20, 100000));
  app.add_flag("--view", o.view,
               "Show the file in the interactive view (the default for one file on a terminal)");
  app.add_flag("--no-view", o.noView, "Print the grid even on a terminal");
  app.add_option("--compression", r.compression,
                 "How XLSX is deflated: fast (the default) or small (smaller, slower)")
      ->check(CLI::IsMember({"fast", "small"}));
  app.add_option("--threads", r.threads,
                 "Threads for one file's conversion to CSV, TSV, JSON, JSON Lines, HTML or XLSX "
                 "(by default the CPUs the process may use, at most 4, shared by -j files)")
      ->check(CLI::Range(1, 64));
  app.add_flag("-q,--quiet", o.quiet, "No progress line");
  app.add_option("--module", o.modulePath,
                 "The filter module to load, as given (relative to the current directory)");
  app.set_version_flag("--version", std::string("sc5view ") + SC5VIEW_VERSION);
  const auto usage = usageError;
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return usage(e.what());
  }
  if (r.inputs.empty() && !o.info) return usage("no input file given");
  r.describe = o.info;
  return -1;
}

bool wantsView(const Options& o, bool terminal, std::string& error) {
  const Request& r = o.request;
  const bool converting =
      !r.format.empty() || !r.output.empty() || r.listSheets || o.info || r.width != 0;
  if (o.view && o.noView) {
    error = "--view and --no-view cannot be used together";
    return false;
  }
  if (!o.view) return !o.noView && terminal && !converting && r.inputs.size() == 1;
  if (converting) {
    error =
        "--view shows a file in the terminal; it cannot be used with -t, -o, --list-sheets "
        "or --info";
  } else if (r.inputs.size() != 1) {
    error = "--view shows one file at a time";
  } else if (!terminal) {
    error = "--view needs a terminal (standard output is not one)";
  } else {
    return true;
  }
  return false;
}

}  // namespace sc5view
