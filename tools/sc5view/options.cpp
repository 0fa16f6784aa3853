// Parsing the command line with CLI11, and planning the job from it.
#include "options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "cell_ref.h"
#include "encoding.h"
#include "formats.h"

#ifndef SC5VIEW_VERSION
#define SC5VIEW_VERSION "unknown"
#endif

namespace sc5view {

namespace {

namespace fs = std::filesystem;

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
               what.c_str());
  return 2;
}

int parseOptions(int argc, char** argv, Options& o) {
  CLI::App app{"sc5view: shows and converts SuperCalc 5 spreadsheet files"};
  app.add_option("files", o.inputs, "SuperCalc 5 files to show or convert (- for standard input)");
  app.add_option("-t,--to", o.to, "Output format")
      ->transform(CLI::IsMember(formatNames(), CLI::ignore_case));
  app.add_option("-o,--output", o.output,
                 "Output file, directory (DIR/: one output per input, per sheet for CSV and TSV) "
                 "or - for standard output");
  app.add_flag("--list-sheets", o.listSheets, "List each sheet with its number and size");
  app.add_option("--sheet", o.sheets, "Only this sheet (1-based; repeatable)")
      ->allow_extra_args(false)
      ->check(CLI::Range(1, 255));
  app.add_option("--columns", o.columns, "Only these columns, as B:F");
  app.add_flag("--raw", o.raw, "Values exactly as stored instead of as shown");
  app.add_option("--date-format", o.dateFormat,
                 "strftime pattern for dates (ISO 8601 %Y-%m-%d in CSV, TSV, JSON and JSON Lines "
                 "by default)");
  app.add_option("--time-format", o.timeFormat,
                 "strftime pattern for times of day (%H:%M:%S in CSV, TSV, JSON and JSON Lines "
                 "by default)");
  app.add_option("--encoding", o.encoding, "Code page of the file's text")
      ->transform(CLI::IsMember(encodingNames(), CLI::ignore_case));
  app.add_option("--delimiter", o.delimiter, "CSV field delimiter (one character, or \\t)");
  app.add_flag("--bom", o.bom, "Begin CSV and TSV with a UTF-8 byte order mark");
  app.add_flag("--safe-csv", o.safeCsv,
               "Prefix texts beginning with = + - @ with ' so that spreadsheets keep them as text");
  app.add_flag("--info", o.info,
               "Show the module's information items and where it was loaded from; with files, "
               "what each holds");
  app.add_option("-j,--jobs", o.jobs, "Convert this many files in parallel (with -o DIR/)")
      ->check(CLI::Range(1, 256));
  app.add_option("--width", o.width,
                 "Grid lines of at most N characters: the columns in bands, one after another")
      ->check(CLI::Range(20, 100000));
  app.add_flag("--view", o.view,
               "Show the file in the interactive view (the default for one file on a terminal)");
  app.add_flag("--no-view", o.noView, "Print the grid even on a terminal");
  app.add_option("--threads", o.threads,
                 "Threads for one file's conversion to CSV, TSV, JSON, JSON Lines or HTML "
                 "(by default as many as the machine has cores, at most 4; 1 with -j)")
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
  if (o.inputs.empty() && !o.info) return usage("no input file given");
  if (o.delimiter == "\\t") o.delimiter = "\t";
  if (o.delimiter.size() != 1) return usage("--delimiter takes one character, or \\t");
  if (o.delimiter == "\"" || o.delimiter == "\r" || o.delimiter == "\n")
    return usage("--delimiter cannot be a quote or a line end: the CSV could not be read back");
  if (std::count(o.inputs.begin(), o.inputs.end(), "-") > 1)
    return usage("standard input (-) can be read only once");
  return -1;
}

namespace {

// Options that mean something for some formats only.
struct FormatOption {
  const char* name;
  bool (*given)(const Options&);
  bool (*applies)(Format);
};

bool delimited(Format f) { return f == Format::Csv || f == Format::Tsv; }
bool textual(Format f) { return f != Format::Xlsx; }

const FormatOption kFormatOptions[] = {
    {"--delimiter", [](const Options& o) { return o.delimiter != ","; },
     [](Format f) { return f == Format::Csv; }},
    {"--bom", [](const Options& o) { return o.bom; }, delimited},
    {"--safe-csv", [](const Options& o) { return o.safeCsv; }, delimited},
    {"--raw", [](const Options& o) { return o.raw; }, textual},
    {"--date-format", [](const Options& o) { return !o.dateFormat.empty(); }, textual},
    {"--time-format", [](const Options& o) { return !o.timeFormat.empty(); }, textual},
    {"--width", [](const Options& o) { return o.width != 0; },
     [](Format f) { return f == Format::Grid; }},
};

}  // namespace

bool wantsView(const Options& o, bool terminal, std::string& error) {
  const bool converting =
      !o.to.empty() || !o.output.empty() || o.listSheets || o.info || o.width != 0;
  if (o.view && o.noView) {
    error = "--view and --no-view cannot be used together";
    return false;
  }
  if (!o.view) return !o.noView && terminal && !converting && o.inputs.size() == 1;
  if (converting) {
    error =
        "--view shows a file in the terminal; it cannot be used with -t, -o, --list-sheets "
        "or --info";
  } else if (o.inputs.size() != 1) {
    error = "--view shows one file at a time";
  } else if (!terminal) {
    error = "--view needs a terminal (standard output is not one)";
  } else {
    return true;
  }
  return false;
}

bool planJob(const Options& o, Job& job, std::string& error) {
  // --info with files describes them: the file, then its sheets.
  job.listSheets = o.listSheets || (o.info && !o.inputs.empty());
  job.describe = o.info;
  job.inputs = o.inputs;
  for (const int s : o.sheets) job.sheets.push_back(s - 1);
  job.write.render.raw = o.raw;
  job.write.render.dateFormat = o.dateFormat;
  job.write.render.timeFormat = o.timeFormat;
  job.write.width = static_cast<size_t>(o.width);
  // Files in parallel (-j) use the cores already.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  job.write.threads = o.threads > 0 ? o.threads : o.jobs > 1 ? 1 : std::min(cores, 4);
  job.write.delimiter = o.delimiter[0];
  job.write.bom = o.bom;
  job.write.safeCsv = o.safeCsv;
  sc5host::encodingByName(o.encoding, job.write.encoding);
  if (!o.columns.empty() && !sc5host::parseColumnRange(o.columns, job.write.range)) {
    error = "--columns: not a range of the columns A to IV: " + o.columns;
    return false;
  }

  // Where the outputs go, and in which format.
  std::error_code ignored;
  if (o.output.empty() || o.output == "-") {
    job.destination = Destination::StandardOutput;
  } else if (fs::is_directory(o.output, ignored) || o.output.back() == '/') {
    job.destination = Destination::Directory;
    job.output = o.output;
  } else {
    if (o.inputs.size() > 1) {
      error =
          "-o: " + std::to_string(o.inputs.size()) + " inputs need a directory for their outputs";
      return false;
    }
    job.destination = Destination::File;
    job.output = o.output;
  }
  // The format named, else the output file's extension, else the grid.
  const FormatInfo* format = !o.to.empty()                          ? formatNamed(o.to)
                             : job.destination == Destination::File ? formatOfPath(o.output)
                                                                    : nullptr;
  job.format = format != nullptr ? format->format : Format::Grid;
  useFormatDefaults(job);
  // JSON, HTML and XLSX are UTF-8 by definition: the file's bytes unchanged
  // would make documents their readers refuse.
  const bool utf8Only = job.format == Format::Json || job.format == Format::Jsonl ||
                        job.format == Format::Html || job.format == Format::Xlsx;
  if (utf8Only && o.encoding == "raw" && !o.listSheets) {
    error = std::string("--encoding raw cannot be used with ") + formatInfo(job.format).name +
            ", which is always UTF-8";
    return false;
  }
  if (job.format == Format::Xlsx && job.destination == Destination::StandardOutput &&
      !o.listSheets) {
    error = "xlsx output needs -o FILE or -o DIR";
    return false;
  }
  if (!job.listSheets)
    for (const FormatOption& option : kFormatOptions)
      if (option.given(o) && !option.applies(job.format)) {
        error = std::string(option.name) + " does nothing for " + formatInfo(job.format).name +
                " output";
        return false;
      }
  // One stream holds one input's document; a CSV or TSV stream one sheet.
  const bool oneStream = job.destination != Destination::Directory && !job.listSheets;
  if (oneStream && o.inputs.size() > 1 && job.format != Format::Grid) {
    error = std::to_string(o.inputs.size()) + " inputs cannot share one " +
            formatInfo(job.format).name + " output; use -o DIR/ for an output each";
    return false;
  }
  if (oneStream && formatInfo(job.format).sheetPerFile && o.sheets.size() > 1) {
    error = std::string("one ") + formatInfo(job.format).name +
            " output holds one sheet; use -o DIR/ for a file per sheet";
    return false;
  }
  return true;
}

bool makeOutputDirectory(const Job& job, std::string& error) {
  if (job.destination != Destination::Directory) return true;
  std::error_code failed;
  fs::create_directories(job.output, failed);
  if (!failed) return true;
  error = job.output + ": cannot make the directory: " + failed.message();
  return false;
}

}  // namespace sc5view
