// Planning a conversion: each rule a request must meet, in the order a user
// would want to hear of them, then the job.
#include "plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "cell_ref.h"
#include "cpu_count.h"
#include "encoding.h"
#include "formats.h"
#include "output.h"

namespace sc5convert {

namespace {

namespace fs = std::filesystem;

// Options that mean something for some formats only.
struct OptionRule {
  const char* name;
  bool (*given)(const Request&);
  unsigned needs;  // the FormatOption a format takes it by
};

const OptionRule kOptionRules[] = {
    {"--delimiter", [](const Request& r) { return r.delimiter != ","; }, kTakesDelimiter},
    {"--bom", [](const Request& r) { return r.bom; }, kTakesBom},
    {"--safe-csv", [](const Request& r) { return r.safeCsv; }, kTakesSafeCsv},
    {"--raw", [](const Request& r) { return r.raw; }, kRendersText},
    {"--values", [](const Request& r) { return r.values; }, kRendersText},
    {"--date-format", [](const Request& r) { return !r.dateFormat.empty(); }, kRendersText},
    {"--time-format", [](const Request& r) { return !r.timeFormat.empty(); }, kRendersText},
    {"--width", [](const Request& r) { return r.width != 0; }, kTakesWidth},
    {"--compression", [](const Request& r) { return r.compression != "fast"; }, kTakesCompression},
};

std::string extensionList() {
  std::string extensions;
  for (const FormatInfo* format : allFormats())
    for (const char* extension : format->extensions)
      if (extension != nullptr) {
        if (!extensions.empty()) extensions += ' ';
        extensions += extension;
      }
  return extensions;
}

std::string formatList() {
  std::string names;
  for (const std::string& name : formatNames()) names += (names.empty() ? "" : ", ") + name;
  return names;
}

// The rendering a format takes: ISO 8601 dates and times in the data
// formats, and general numbers at full precision everywhere but the grid.
void useFormatDefaults(const FormatInfo& format, Job& job) {
  job.write.render.isoDates = format.isoDates;
  job.write.render.fullPrecision = format.fullPrecision;
}

}  // namespace

bool planJob(const Request& r, Job& job, std::string& error) {
  job = {};
  // --info with files describes them: the file, then its sheets.
  job.listSheets = r.listSheets || r.describe;
  job.describe = r.describe;
  job.inputs = r.inputs;
  for (const std::string& input : r.inputs) {
    struct stat info {};
    if (input != "-" && stat(input.c_str(), &info) == 0)
      job.inputFiles.emplace_back(info.st_dev, info.st_ino);
  }
  std::sort(job.inputFiles.begin(), job.inputFiles.end());
  if (std::count(r.inputs.begin(), r.inputs.end(), "-") > 1) {
    error = "standard input (-) can be read only once";
    return false;
  }
  const FormatInfo* named = nullptr;
  if (!r.format.empty() && (named = formatNamed(r.format)) == nullptr) {
    error = "unknown format " + r.format + " (one of " + formatList() + ")";
    return false;
  }
  if (!sc5host::encodingByName(r.encoding, job.write.encoding)) {
    error = "unknown encoding " + r.encoding;
    return false;
  }
  const std::string delimiter = r.delimiter == "\\t" ? "\t" : r.delimiter;
  if (delimiter.size() != 1) {
    error = "--delimiter takes one character, or \\t";
    return false;
  }
  if (delimiter == "\"" || delimiter == "\r" || delimiter == "\n") {
    error = "--delimiter cannot be a quote or a line end: the CSV could not be read back";
    return false;
  }
  if (!r.columns.empty() && !sc5host::parseColumnRange(r.columns, job.write.range)) {
    error = "--columns: not a range of the columns A to IV: " + r.columns;
    return false;
  }
  for (const std::string& sheet : r.sheets) {
    int index = 0;
    if (!sc5host::parseSheet(sheet, index)) {
      error = "--sheet: not a sheet's number (1 to 255) or name (Sheet1 to Sheet255): " + sheet;
      return false;
    }
    job.sheets.push_back(index);
  }

  // Where the outputs go, and in which format.
  std::error_code ignored;
  if (r.output.empty() || r.output == "-") {
    job.destination = Destination::StandardOutput;
  } else if (fs::is_directory(r.output, ignored) || r.output.back() == '/') {
    job.destination = Destination::Directory;
    job.output = r.output;
  } else {
    if (r.inputs.size() > 1 && !job.listSheets) {
      error =
          "-o: " + std::to_string(r.inputs.size()) + " inputs need a directory for their outputs";
      return false;
    }
    job.destination = Destination::File;
    job.output = r.output;
  }
  if (job.listSheets && job.destination == Destination::Directory) {
    error = std::string(r.describe ? "--info" : "--list-sheets") +
            " writes one listing: -o FILE, or standard output";
    return false;
  }
  // The format named, else the output file's extension, else the grid.  A
  // file's extension that names another format than -t, or none at all,
  // is refused: the output would not be what its name says.  A listing
  // is text whatever its name.
  const FormatInfo* format = named;
  const bool toFile = job.destination == Destination::File && !job.listSheets;
  const bool direct = toFile && Output::writesDirectly(r.output);
  if (toFile && !direct) {
    const FormatInfo* byName = formatOfPath(r.output);
    const std::string extension = fs::path(r.output).extension().string();
    if (named != nullptr && byName != nullptr && byName != named) {
      error = "-o " + r.output + " names " + byName->name + " output, not " + named->name +
              " (-t " + named->name + ")";
      return false;
    }
    if (named == nullptr && byName == nullptr) {
      error = extension.empty() ? "-o " + r.output + ": no extension names its format; -o " +
                                      r.output + "/ for a directory, or -t FORMAT for a file"
                                : "-o " + r.output + ": " + extension + " names no format (" +
                                      extensionList() + "); -t FORMAT chooses one";
      return false;
    }
    if (format == nullptr) format = byName;
  }
  if (format == nullptr) format = &formatInfo(Format::Grid);
  job.format = format->format;
  useFormatDefaults(*format, job);
  if (job.listSheets && job.format == Format::Json && r.inputs.size() > 1) {
    error = std::string(r.describe ? "--info" : "--list-sheets") +
            " -t json describes one file; -t jsonl describes several, a line each";
    return false;
  }

  // The file's bytes unchanged would make documents that a UTF-8 format's
  // readers refuse.
  if (format->utf8Only && job.write.encoding == sc5host::Encoding::Raw && !job.listSheets) {
    error = std::string("--encoding raw cannot be used with ") + format->name +
            ", which is always UTF-8";
    return false;
  }
  if (format->binary && job.destination == Destination::StandardOutput && r.output.empty() &&
      !job.listSheets && isatty(STDOUT_FILENO)) {
    error = std::string(format->name) +
            " output is binary: use -o FILE, or send standard output to a file or a pipe";
    return false;
  }
  if (r.compression != "fast" && r.compression != "small") {
    error = "--compression is fast or small, not " + r.compression;
    return false;
  }
  if (!job.listSheets)
    for (const OptionRule& option : kOptionRules)
      if (option.given(r) && (format->options & option.needs) == 0) {
        error = std::string(option.name) + " does nothing for " + format->name + " output";
        return false;
      }
  // --raw writes every number, dates and times too, as stored: a pattern
  // for them would do nothing, and --values is the way to plain numbers
  // with dates as dates.
  if (r.raw && r.values) {
    error = "--raw and --values cannot be used together (--raw writes dates as serials)";
    return false;
  }
  if (r.raw && (!r.dateFormat.empty() || !r.timeFormat.empty())) {
    error = std::string(r.dateFormat.empty() ? "--time-format" : "--date-format") +
            " does nothing with --raw, which writes dates and times as serials; --values writes "
            "plain numbers with dates and times as dates";
    return false;
  }
  // One stream holds one input's document; a CSV or TSV stream one sheet.
  const bool oneStream = job.destination != Destination::Directory && !job.listSheets;
  if (oneStream && r.inputs.size() > 1 && !format->sharesStream) {
    error = std::to_string(r.inputs.size()) + " inputs cannot share one " + format->name +
            " output; use -o DIR/ for an output each";
    return false;
  }
  if (oneStream && format->sheetPerFile && r.sheets.size() > 1) {
    error = std::string("one ") + format->name +
            " output holds one sheet; use -o DIR/ for a file per sheet";
    return false;
  }

  job.write.render.raw = r.raw;
  job.write.render.values = r.values;
  job.write.render.dateFormat = r.dateFormat;
  job.write.render.timeFormat = r.timeFormat;
  job.write.width = static_cast<size_t>(r.width);
  // The CPUs this process may use (its affinity mask and its control
  // group's quota), shared among the files converted in parallel (-j).
  const int cores = std::max(1, sc5host::usableCpus() / std::max(1, r.jobs));
  job.write.threads = r.threads > 0 ? r.threads : std::min(cores, 4);
  job.write.delimiter = delimiter[0];
  job.write.bom = r.bom;
  job.write.safeCsv = r.safeCsv;
  job.write.compression = r.compression == "small" ? Compression::Small : Compression::Fast;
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

}  // namespace sc5convert
