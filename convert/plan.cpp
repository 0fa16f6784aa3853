// Planning a conversion: each rule a request must meet, in the order a user
// would want to hear of them, then the job.
#include "plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "cell_ref.h"
#include "cpu_count.h"
#include "encoding.h"
#include "formats.h"
#include "option_table.h"
#include "output.h"

namespace sc5convert {

namespace {

namespace fs = std::filesystem;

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

// The inputs, each file's identity, and standard input at most once.
bool planInputs(const Request& r, Job& job, std::string& error) {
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
  return true;
}

// The rows asked for: the header row, the range, the conditions and the
// sort keys (each key and condition on a column the reader is asked for);
// and what --values writes for a cell without a value.
bool planRowChoice(const Request& r, Job& job, std::string& error) {
  job.write.missing = r.missing;
  job.rowChoice.headerRow = r.headerRow - 1;
  if (!r.rows.empty() && !parseRowSpan(r.rows, job.rowChoice.span, error)) return false;
  for (const std::string& typed : r.where) {
    std::optional<sc5host::RowCondition> condition = sc5host::parseCondition(typed, error);
    // Made ready once here, so that a pattern that does not compile is said
    // before anything is written.
    if (condition && !sc5host::prepareCondition(*condition, 0, error)) condition.reset();
    if (!condition) {
      error = "--where: " + error;
      return false;
    }
    job.rowChoice.conditions.push_back(std::move(*condition));
  }
  if (!r.sort.empty()) {
    std::optional<std::vector<sc5host::SortKey>> keys = sc5host::parseSortKeys(r.sort, error);
    if (!keys) {
      error = "--sort: " + error;
      return false;
    }
    job.rowChoice.keys = std::move(*keys);
  }
  // The reader is given only the columns asked for.
  const auto outside = [&](int32_t column) {
    return column < job.write.range.first || column > job.write.range.last;
  };
  for (const sc5host::RowCondition& condition : job.rowChoice.conditions)
    if (outside(condition.column)) {
      error = "--where: column " + sc5host::columnHeading(condition.column) +
              " is not among --columns " + r.columns;
      return false;
    }
  for (const sc5host::SortKey& key : job.rowChoice.keys)
    if (outside(key.column)) {
      error = "--sort: column " + sc5host::columnHeading(key.column) + " is not among --columns " +
              r.columns;
      return false;
    }
  if (r.headerRow > 0 && job.rowChoice.span.last < r.headerRow) {
    error = "--rows " + r.rows + " ends above --header-row " + std::to_string(r.headerRow) +
            ": no row would follow the header";
    return false;
  }
  return true;
}

// What the options' texts say: the code page, the delimiter, the columns,
// the sheets and the rows.
bool planValues(const Request& r, Job& job, std::string& error) {
  std::string encoding = r.encoding;
  for (char& c : encoding) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!sc5host::encodingByName(encoding, job.write.encoding)) {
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
  job.write.delimiter = delimiter[0];
  if (!r.columns.empty() && !sc5host::parseColumnRange(r.columns, job.write.range)) {
    error = "--columns: not a range of the columns A to IV: " + r.columns;
    return false;
  }
  return parseSheetList(r.sheets, job.sheets, error) && planRowChoice(r, job, error);
}

// Where the outputs go: standard output, one file, or a directory.
bool planDestination(const Request& r, Job& job, std::string& error) {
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
  return true;
}

// The format named, else the output file's extension, else the grid.  A
// file's extension that names another format than -t, or none at all,
// is refused: the output would not be what its name says.  A listing
// is text whatever its name.
const FormatInfo* planFormat(const Request& r, const FormatInfo* named, const Job& job,
                             std::string& error) {
  const bool toFile = job.destination == Destination::File && !job.listSheets;
  if (toFile && !Output::writesDirectly(r.output)) {
    const FormatInfo* byName = formatOfPath(r.output);
    const std::string extension = fs::path(r.output).extension().string();
    if (named != nullptr && byName != nullptr && byName != named) {
      error = "-o " + r.output + " names " + byName->name + " output, not " + named->name +
              " (-t " + named->name + ")";
      return nullptr;
    }
    if (named == nullptr && byName == nullptr) {
      error = extension.empty() ? "-o " + r.output + ": no extension names its format; -o " +
                                      r.output + "/ for a directory, or -t FORMAT for a file"
                                : "-o " + r.output + ": " + extension + " names no format (" +
                                      extensionList() + "); -t FORMAT chooses one";
      return nullptr;
    }
    if (named == nullptr) return byName;
  }
  return named != nullptr ? named : &formatInfo(Format::Grid);
}

// What the format cannot take: one JSON description of several files, the
// file's bytes unchanged where only UTF-8 can be read, binary on a terminal, options it takes no
// notice of, and more inputs or sheets than one stream of it holds.
bool checkFormatFits(const Request& r, const FormatInfo& format, const Job& job,
                     std::string& error) {
  if (job.listSheets && format.format == Format::Json && r.inputs.size() > 1) {
    error = std::string(r.describe ? "--info" : "--list-sheets") +
            " -t json describes one file; -t jsonl describes several, a line each";
    return false;
  }
  // The file's bytes unchanged would make documents that a UTF-8 format's
  // readers refuse.
  if (format.utf8Only && job.write.encoding == sc5host::Encoding::Raw && !job.listSheets) {
    error = std::string("--encoding raw cannot be used with ") + format.name +
            ", which is always UTF-8";
    return false;
  }
  if (format.binary && job.destination == Destination::StandardOutput && r.output.empty() &&
      !job.listSheets && isatty(STDOUT_FILENO)) {
    error = std::string(format.name) +
            " output is binary: use -o FILE, or send standard output to a file or a pipe";
    return false;
  }
  const std::vector<ConversionOption>& options = conversionOptions();
  if (!job.listSheets && !checkOptionFormats(options, r, format.options, format.name, error))
    return false;
  if (!checkOptionRefusals(options, r, error)) return false;
  // One stream holds one input's document; a CSV or TSV stream one sheet.
  const bool oneStream = job.destination != Destination::Directory && !job.listSheets;
  if (oneStream && r.inputs.size() > 1 && !format.sharesStream) {
    error = std::to_string(r.inputs.size()) + " inputs cannot share one " + format.name +
            " output; use -o DIR/ for an output each";
    return false;
  }
  if (oneStream && format.sheetPerFile && job.sheets.size() > 1) {
    error = std::string("one ") + format.name +
            " output holds one sheet; use -o DIR/ for a file per sheet";
    return false;
  }
  return true;
}

// How the writers render and write: the format's defaults (ISO 8601 dates
// and times in the data formats, general numbers at full precision
// everywhere but the grid), then the options.
void planWriting(const Request& r, const FormatInfo& format, Job& job) {
  job.format = format.format;
  job.write.render.isoDates = format.isoDates;
  job.write.render.fullPrecision = format.fullPrecision;
  job.write.render.raw = r.raw;
  job.write.render.values = r.values || !r.missing.empty();
  job.write.render.dateFormat = r.dateFormat;
  job.write.render.timeFormat = r.timeFormat;
  job.write.width = static_cast<size_t>(r.width);
  // The CPUs this process may use (its affinity mask and its control
  // group's quota), shared among the files converted in parallel (-j).
  const int cores = std::max(1, sc5host::usableCpus() / std::max(1, r.jobs));
  job.write.threads = r.threads > 0 ? r.threads : std::min(cores, 4);
  job.write.bom = r.bom;
  job.write.safeCsv = r.safeCsv;
  job.write.compression = r.compression == "small" ? Compression::Small : Compression::Fast;
}

}  // namespace

bool planJob(const Request& r, Job& job, std::string& error) {
  job = {};
  if (!planInputs(r, job, error) || !checkOptionValues(conversionOptions(), r, error)) return false;
  const FormatInfo* named = nullptr;
  if (!r.format.empty() && (named = formatNamed(r.format)) == nullptr) {
    error = "unknown format " + r.format + " (one of " + formatList() + ")";
    return false;
  }
  if (!planValues(r, job, error) || !planDestination(r, job, error)) return false;
  const FormatInfo* format = planFormat(r, named, job, error);
  if (format == nullptr || !checkFormatFits(r, *format, job, error)) return false;
  planWriting(r, *format, job);
  return true;
}

bool parseSheetList(const std::vector<std::string>& lists, std::vector<int>& sheets,
                    std::string& error) {
  sheets.clear();
  for (const std::string& list : lists)
    for (size_t begin = 0;;) {
      const size_t comma = list.find(',', begin);
      const std::string sheet = list.substr(begin, comma - begin);
      int index = 0;
      if (!sc5host::parseSheet(sheet, index)) {
        error = "--sheet: not a sheet's number (1 to 255) or name (Sheet1 to Sheet255): " + sheet;
        return false;
      }
      if (std::find(sheets.begin(), sheets.end(), index) == sheets.end()) sheets.push_back(index);
      if (comma == std::string::npos) break;
      begin = comma + 1;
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

}  // namespace sc5convert
