// Parsing the command line with CLI11, and planning the job from it.
#include "options.h"

#include <CLI/CLI.hpp>
#include <filesystem>

#include "encoding.h"
#include "formats.h"

#ifndef SC5VIEW_VERSION
#define SC5VIEW_VERSION "unknown"
#endif

namespace sc5view {

namespace {

namespace fs = std::filesystem;

// "B:F", "C" or "A:IV": the host's column range.
bool parseColumns(const std::string& text, sc5host::ColumnRange& range) {
  const auto column = [](std::string_view letters, uint16_t& out) {
    if (letters.empty() || letters.size() > 3) return false;
    uint32_t value = 0;
    for (const char c : letters) {
      const int upper = std::toupper(static_cast<unsigned char>(c));
      if (upper < 'A' || upper > 'Z') return false;
      value = value * 26 + static_cast<uint32_t>(upper - 'A' + 1);
    }
    if (value > 0x10000) return false;
    out = static_cast<uint16_t>(value - 1);
    return true;
  };
  const size_t colon = text.find(':');
  const std::string_view all(text);
  if (colon == std::string::npos) return column(all, range.first) && column(all, range.last);
  return column(all.substr(0, colon), range.first) && column(all.substr(colon + 1), range.last) &&
         range.first <= range.last;
}

std::vector<std::string> encodingNames() {
  std::vector<std::string> names;
  for (const sc5host::EncodingName& e : sc5host::kEncodings) names.emplace_back(e.name);
  return names;
}

}  // namespace

int parseOptions(int argc, char** argv, Options& o) {
  CLI::App app{"sc5view: shows and converts SuperCalc 5 spreadsheet files"};
  app.add_option("files", o.inputs, "SuperCalc 5 files to show or convert (- for standard input)");
  app.add_option("-t,--to", o.to, "Output format")->check(CLI::IsMember(formatNames()));
  app.add_option("-o,--output", o.output,
                 "Output file, directory (one output per input) or - for standard output");
  app.add_flag("--list-sheets", o.listSheets, "List each sheet with its number and size");
  app.add_option("--sheet", o.sheets, "Only this sheet (1-based; repeatable)")
      ->allow_extra_args(false)
      ->check(CLI::Range(1, 255));
  app.add_option("--columns", o.columns, "Only these columns, as B:F");
  app.add_flag("--raw", o.raw, "Values exactly as stored instead of as shown");
  app.add_option("--date-format", o.dateFormat,
                 "strftime pattern for dates (ISO 8601 %Y-%m-%d in CSV, TSV and JSON by default)");
  app.add_option("--time-format", o.timeFormat,
                 "strftime pattern for times of day (%H:%M:%S in CSV, TSV and JSON by default)");
  app.add_option("--encoding", o.encoding, "Code page of the file's text")
      ->check(CLI::IsMember(encodingNames()));
  app.add_option("--delimiter", o.delimiter, "CSV field delimiter (one character)");
  app.add_flag("--bom", o.bom, "Begin CSV and TSV with a UTF-8 byte order mark");
  app.add_flag("--safe-csv", o.safeCsv,
               "Prefix texts beginning with = + - @ with ' so that spreadsheets keep them as text");
  app.add_flag("--info", o.info,
               "Show the module's information items and where it was loaded from");
  app.add_option("-j,--jobs", o.jobs, "Convert this many files in parallel")
      ->check(CLI::Range(1, 256));
  app.add_flag("-q,--quiet", o.quiet, "No progress line");
  app.add_option("--module", o.modulePath, "The filter module to load");
  app.set_version_flag("--version", std::string("sc5view ") + SC5VIEW_VERSION);
  try {
    app.parse(argc, argv);
    if (o.inputs.empty() && !o.info) throw CLI::RequiredError("files");
    if (o.delimiter.size() != 1) throw CLI::ValidationError("--delimiter", "must be one character");
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  return -1;
}

bool planJob(const Options& o, Job& job, std::string& error) {
  job.listSheets = o.listSheets;
  job.inputs = o.inputs;
  for (const int s : o.sheets) job.sheets.push_back(s - 1);
  job.write.render.raw = o.raw;
  job.write.render.dateFormat = o.dateFormat;
  job.write.render.timeFormat = o.timeFormat;
  job.write.delimiter = o.delimiter[0];
  job.write.bom = o.bom;
  job.write.safeCsv = o.safeCsv;
  sc5host::encodingByName(o.encoding, job.write.encoding);
  if (!o.columns.empty() && !parseColumns(o.columns, job.write.range)) {
    error = "--columns: not a column range: " + o.columns;
    return false;
  }

  // Where the outputs go, and in which format.
  std::error_code ignored;
  if (o.output.empty() || o.output == "-") {
    job.destination = Destination::StandardOutput;
  } else if (fs::is_directory(o.output, ignored) || o.output.back() == '/') {
    job.destination = Destination::Directory;
    fs::create_directories(o.output, ignored);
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
  job.write.render.isoDates = job.format == Format::Csv || job.format == Format::Tsv ||
                              job.format == Format::Json || job.format == Format::Jsonl;
  // JSON, HTML and XLSX are UTF-8 by definition: the file's bytes unchanged
  // would make documents their readers refuse.
  const bool utf8Only = job.format == Format::Json || job.format == Format::Jsonl ||
                        job.format == Format::Html || job.format == Format::Xlsx;
  if (utf8Only && o.encoding == "raw" && !o.listSheets) {
    error = std::string("--encoding raw cannot be used with ") + formatInfo(job.format).name +
            ", which is always UTF-8";
    return false;
  }
  // Only the grid shortens numbers to its columns.
  job.write.render.fullPrecision = job.format != Format::Grid;
  if (job.format == Format::Xlsx && job.destination == Destination::StandardOutput &&
      !o.listSheets) {
    error = "xlsx output needs -o FILE or -o DIR";
    return false;
  }
  // One stream holds one input's document; a CSV or TSV stream one sheet.
  const bool oneStream = job.destination != Destination::Directory && !o.listSheets;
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

}  // namespace sc5view
