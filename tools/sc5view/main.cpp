// sc5view: shows SuperCalc 5 files in the terminal and converts them to
// CSV, TSV, JSON, HTML and XLSX, through the filter module loaded at run
// time.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "convert.h"

#ifndef SC5VIEW_VERSION
#define SC5VIEW_VERSION "unknown"
#endif

namespace {

using namespace sc5view;
namespace fs = std::filesystem;

const std::map<std::string, Format> kFormats = {{"grid", Format::Grid}, {"csv", Format::Csv},
                                                {"tsv", Format::Tsv},   {"json", Format::Json},
                                                {"html", Format::Html}, {"xlsx", Format::Xlsx}};

bool formatOfExtension(const std::string& path, Format& format) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".csv")
    format = Format::Csv;
  else if (ext == ".tsv" || ext == ".tab")
    format = Format::Tsv;
  else if (ext == ".json")
    format = Format::Json;
  else if (ext == ".html" || ext == ".htm")
    format = Format::Html;
  else if (ext == ".xlsx")
    format = Format::Xlsx;
  else if (ext == ".txt")
    format = Format::Grid;
  else
    return false;
  return true;
}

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

// One line a file on standard error, from any thread.
class Complaints {
 public:
  void operator()(const std::string& file, const std::string& what) {
    std::lock_guard lock(mutex_);
    clearProgress();
    std::fprintf(stderr, "sc5view: %s: %s\n", file.c_str(), what.c_str());
  }
  void clearProgress() {
    if (progressShown) std::fputs("\r\033[K", stderr);
    progressShown = false;
  }
  std::mutex mutex_;
  bool progressShown = false;
};

// A progress line on a terminal once the work takes more than a second.
class Progress {
 public:
  Progress(bool enabled, size_t files, Complaints& complaints) : complaints_(complaints) {
    if (!enabled) return;
    thread_ = std::thread([this, files] {
      std::unique_lock lock(mutex_);
      auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      while (!done_) {
        if (wake_.wait_until(lock, next, [this] { return done_; })) break;
        next += std::chrono::milliseconds(500);
        std::lock_guard out(complaints_.mutex_);
        std::fprintf(stderr, "\r\033[Ksc5view: %zu of %zu files, %lld cells", filesDone.load(),
                     files, static_cast<long long>(cells.load()));
        complaints_.progressShown = true;
      }
    });
  }
  ~Progress() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::lock_guard out(complaints_.mutex_);
    complaints_.clearProgress();
  }
  std::atomic<int64_t> cells{0};
  std::atomic<size_t> filesDone{0};

 private:
  Complaints& complaints_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"sc5view: shows and converts SuperCalc 5 spreadsheet files"};
  std::vector<std::string> inputs;
  std::string to, output, columns, encoding = "cp437", delimiter = ",", modulePath;
  std::vector<int> sheets;
  bool listSheets = false, raw = false, bom = false, info = false, quiet = false;
  std::string dateFormat;
  int jobs = 1;
  app.add_option("files", inputs, "SuperCalc 5 files to show or convert (- for standard input)");
  app.add_option("-t,--to", to, "Output format")
      ->check(CLI::IsMember({"grid", "csv", "tsv", "json", "html", "xlsx"}));
  app.add_option("-o,--output", output,
                 "Output file, directory (one output per input) or - for standard output");
  app.add_flag("--list-sheets", listSheets, "List each sheet with its number and size");
  app.add_option("--sheet", sheets, "Only this sheet (1-based; repeatable)")
      ->allow_extra_args(false)
      ->check(CLI::Range(1, 255));
  app.add_option("--columns", columns, "Only these columns, as B:F");
  app.add_flag("--raw", raw, "Values exactly as stored instead of as shown");
  app.add_option("--date-format", dateFormat,
                 "strftime pattern for dates (ISO 8601 in CSV and JSON by default)");
  app.add_option("--encoding", encoding, "Code page of the file's text")
      ->check(CLI::IsMember({"cp437", "cp850", "latin1", "raw"}));
  app.add_option("--delimiter", delimiter, "CSV field delimiter (one character)");
  app.add_flag("--bom", bom, "Begin CSV and TSV with a UTF-8 byte order mark");
  app.add_flag("--info", info, "Show the module's information items and where it was loaded from");
  app.add_option("-j,--jobs", jobs, "Convert this many files in parallel")
      ->check(CLI::Range(1, 256));
  app.add_flag("-q,--quiet", quiet, "No progress line");
  app.add_option("--module", modulePath, "The filter module to load");
  app.set_version_flag("--version", std::string("sc5view ") + SC5VIEW_VERSION);
  try {
    app.parse(argc, argv);
    if (inputs.empty() && !info) throw CLI::RequiredError("files");
    if (delimiter.size() != 1) throw CLI::ValidationError("--delimiter", "must be one character");
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }

  sc5host::Module module;
  std::string error;
  if (!sc5host::loadModule(modulePath, module, error)) {
    std::fprintf(stderr, "sc5view: %s\n", error.c_str());
    return 1;
  }
  if (info) {
    for (const std::string& line : sc5host::describeModule(module))
      std::printf("%s\n", line.c_str());
    if (inputs.empty()) return 0;
  }

  Job job;
  job.listSheets = listSheets;
  job.inputs = inputs;
  for (const int s : sheets) job.sheets.push_back(s - 1);
  job.write.render.raw = raw;
  job.write.render.dateFormat = dateFormat;
  job.write.delimiter = delimiter[0];
  job.write.bom = bom;
  sc5host::encodingByName(encoding, job.write.encoding);
  if (!columns.empty() && !parseColumns(columns, job.write.range)) {
    std::fprintf(stderr, "sc5view: --columns: not a column range: %s\n", columns.c_str());
    return 2;
  }

  // Where the outputs go, and in which format.
  std::error_code ignored;
  if (output.empty() || output == "-") {
    job.destination = Destination::StandardOutput;
  } else if (fs::is_directory(output, ignored) || output.back() == '/') {
    job.destination = Destination::Directory;
    fs::create_directories(output, ignored);
    job.output = output;
  } else {
    if (inputs.size() > 1) {
      std::fprintf(stderr, "sc5view: -o: %zu inputs need a directory for their outputs\n",
                   inputs.size());
      return 2;
    }
    job.destination = Destination::File;
    job.output = output;
  }
  // The format named, else the output file's extension, else the grid.
  job.format = Format::Grid;
  if (!to.empty())
    job.format = kFormats.at(to);
  else if (job.destination == Destination::File)
    formatOfExtension(output, job.format);
  job.write.render.isoDates =
      job.format == Format::Csv || job.format == Format::Tsv || job.format == Format::Json;
  if (job.format == Format::Xlsx && job.destination == Destination::StandardOutput && !listSheets) {
    std::fprintf(stderr, "sc5view: xlsx output needs -o FILE or -o DIR\n");
    return 2;
  }

  Complaints complaints;
  Progress progress(
      !quiet && isatty(STDERR_FILENO) != 0 && job.destination != Destination::StandardOutput,
      inputs.size(), complaints);
  job.progress = &progress.cells;
  const Complain complain = [&](const std::string& file, const std::string& what) {
    complaints(file, what);
  };

  // Two inputs of one name would write the same outputs in a directory: the
  // first keeps the name, the others are refused rather than lost.
  std::vector<bool> refused(inputs.size(), false);
  if (job.destination == Destination::Directory && !listSheets) {
    std::map<std::string, size_t> owners;
    for (size_t i = 0; i < inputs.size(); ++i) {
      const auto [owner, fresh] = owners.emplace(stemOf(inputs[i]), i);
      if (fresh) continue;
      refused[i] = true;
      complaints(inputs[i],
                 "its outputs would take the names of those of " + inputs[owner->second]);
    }
  }

  // Outputs of their own can be written in parallel; standard output keeps order.
  const bool parallel = jobs > 1 && job.destination == Destination::Directory && !listSheets;
  std::atomic<size_t> next{0};
  std::atomic<bool> anyFailed{false};
  const auto work = [&] {
    for (size_t i = next++; i < inputs.size(); i = next++) {
      bool ok = false;
      if (refused[i]) {
        anyFailed = true;
        continue;
      }
      try {
        ok = convertFile(module, inputs[i], job, complain);
      } catch (const std::exception& e) {
        complain(inputs[i], e.what());
      }
      if (!ok) anyFailed = true;
      ++progress.filesDone;
    }
  };
  if (parallel) {
    std::vector<std::thread> threads;
    for (int t = 0; t < std::min<int>(jobs, static_cast<int>(inputs.size())); ++t)
      threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
  } else {
    work();
  }
  return anyFailed ? 1 : 0;
}
