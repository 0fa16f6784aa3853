// sc5view: shows SuperCalc 5 files in the terminal and converts them to
// CSV, TSV, JSON, HTML and XLSX, through the filter module loaded at run
// time.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "cleanup.h"
#include "committer.h"
#include "convert.h"
#include "description_json.h"
#include "grep/grep.h"
#include "options.h"
#include "output_names.h"
#include "progress.h"
#include "terminal_text.h"
#include "view/run_view.h"

namespace {

using namespace sc5view;
using sc5convert::Committer;
using sc5convert::Complain;
using sc5convert::convertFile;
using sc5convert::Destination;
using sc5convert::Format;
using sc5convert::handleSignals;
using sc5convert::Job;
using sc5convert::makeOutputDirectory;
using sc5convert::nameOwners;
using sc5convert::openListing;
using sc5convert::Output;
using sc5convert::planJob;
using sc5convert::stemOf;
namespace fs = std::filesystem;

// Every name and message on standard error, made safe for a terminal.
std::string safe(const std::string& text) { return sc5host::terminalSafe(text); }

// One line a file on standard error, from any thread.
class Complaints {
 public:
  void operator()(const std::string& file, const std::string& what) {
    std::lock_guard lock(mutex_);
    clearProgress();
    std::fprintf(stderr, "sc5view: %s: %s\n", safe(file).c_str(), safe(what).c_str());
  }
  void clearProgress() {
    if (progressShown) std::fputs("\r\033[K", stderr);
    progressShown = false;
  }
  std::mutex mutex_;
  bool progressShown = false;
};

// Converts every input as the job says, in parallel when each has outputs
// of its own; true when every one converted.
bool run(const sc5host::Module& module, const Job& job, int jobs, bool quiet) {
  const std::vector<std::string>& inputs = job.inputs;
  // Lives to the end of the process: the signal watcher may use it at any time.
  static Complaints complaints;
  handleSignals([] {
    std::lock_guard lock(complaints.mutex_);
    complaints.clearProgress();
  });
  Progress progress(
      !quiet && isatty(STDERR_FILENO) != 0 && job.destination != Destination::StandardOutput,
      inputs, [](const std::string& line) {
        std::lock_guard out(complaints.mutex_);
        std::fputs(line.c_str(), stderr);
        complaints.progressShown = true;
      });
  Job withProgress = job;
  withProgress.progress = &progress.read;
  std::atomic<int> streamed{0};
  withProgress.streamed = &streamed;
  const Complain complain = [&](const std::string& file, const std::string& what) {
    complaints(file, what);
  };

  // Inputs whose outputs would take the same names in a directory: the one
  // that owns the names keeps them, the others are refused rather than lost.
  std::vector<bool> refused(inputs.size(), false);
  if (job.destination == Destination::Directory && !job.listSheets) {
    std::vector<std::string> stems;
    stems.reserve(inputs.size());
    for (const std::string& input : inputs) stems.push_back(stemOf(input));
    const std::vector<int> owners = nameOwners(stems, {job.format});
    for (size_t i = 0; i < inputs.size(); ++i) {
      if (owners[i] < 0) continue;
      refused[i] = true;
      complaints(inputs[i], "its outputs would take the names of those of " +
                                inputs[static_cast<size_t>(owners[i])]);
    }
  }

  // Outputs of their own can be written in parallel; standard output keeps order.
  const bool parallel = jobs > 1 && job.destination == Destination::Directory && !job.listSheets;
  // Several inputs' outputs are committed while the next inputs convert.
  std::optional<Committer> committer;
  if (job.destination == Destination::Directory && !job.listSheets && inputs.size() > 1)
    committer.emplace(complain);
  std::atomic<size_t> next{0};
  std::atomic<bool> anyFailed{false};
  const auto work = [&] {
    for (size_t i = next++; i < inputs.size(); i = next++) {
      if (refused[i]) {
        anyFailed = true;
        continue;
      }
      bool ok = false;
      try {
        ok = convertFile(module, inputs[i], withProgress, complain,
                         committer ? &*committer : nullptr);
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
  if (committer && !committer->finish()) anyFailed = true;
  progress.stop();
  {
    std::lock_guard out(complaints.mutex_);
    complaints.clearProgress();
  }
  return !anyFailed;
}

// The terminal's columns, at least the narrowest grid --width takes; 0
// (unlimited) when the terminal does not say.
size_t terminalWidth() {
  constexpr unsigned short kNarrowest = 20;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 0;
  return std::max(size.ws_col, kNarrowest);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "grep") == 0) return runGrep(argc - 1, argv + 1);
  Options options;
  if (const int status = parseOptions(argc, argv, options); status >= 0) return status;
  std::string error;
  const bool view = wantsView(options, isatty(STDOUT_FILENO) != 0, error);
  if (!error.empty()) return usageError(error);
  Job job;
  if (!planJob(options.request, job, error)) return usageError(error);
  // The grid on a terminal is as wide as the terminal unless --width says.
  if (!view && job.format == Format::Grid && job.destination == Destination::StandardOutput &&
      options.request.width == 0 && !job.listSheets && isatty(STDOUT_FILENO) != 0)
    job.write.width = terminalWidth();

  sc5host::Module module;
  if (!sc5host::loadModule(options.modulePath, module, error)) {
    std::fprintf(stderr, "sc5view: %s\n", safe(error).c_str());
    return 1;
  }
  // A listing to -o FILE: the module's items first, then each input's
  // sheets, put in place once all are written.
  std::unique_ptr<Output> listing;
  if (job.listSheets && job.destination == Destination::File) {
    listing = openListing(job, error);
    if (!listing) {
      std::fprintf(stderr, "sc5view: %s: %s\n", safe(job.output).c_str(), safe(error).c_str());
      return 1;
    }
    job.listing = listing.get();
  }
  // As JSON, --info with files describes the files alone; without them the
  // module, its lines as an array.
  const bool json = job.listSheets && (job.format == Format::Json || job.format == Format::Jsonl);
  if (options.info && json && job.inputs.empty()) {
    std::string lines;
    for (const std::string& line : sc5host::describeModule(module))
      lines += (lines.empty() ? "" : ",") + sc5convert::quotedJson(line);
    std::printf("{\"module\":[%s]}\n", lines.c_str());
  } else if (options.info && !json) {
    for (const std::string& line : sc5host::describeModule(module)) {
      if (listing) {
        listing->write(safe(line) + "\n");
      } else {
        std::printf("%s\n", safe(line).c_str());
      }
    }
    if (!listing && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
      std::fprintf(stderr, "sc5view: cannot write to standard output: %s\n", std::strerror(errno));
      return 1;
    }
  }
  if (job.inputs.empty() && !listing) return 0;
  if (view) {
    ViewOptions shown;
    shown.encoding = job.write.encoding;
    return runViewer(module, job.inputs.front(), shown);
  }
  if (!makeOutputDirectory(job, error)) {
    std::fprintf(stderr, "sc5view: %s\n", safe(error).c_str());
    return 1;
  }
  bool ok = job.inputs.empty() || run(module, job, options.request.jobs, options.quiet);
  if (listing && !listing->commit(error)) {
    std::fprintf(stderr, "sc5view: %s: %s\n", safe(job.output).c_str(), safe(error).c_str());
    ok = false;
  }
  return ok ? 0 : 1;
}
