// The progress line's thread and its wording.
#include "progress.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>

namespace sc5view {

// Adds up the input sizes, then starts a thread that hands show_ a newly worded line after one
// second and about every half second from then on. The thread sleeps on a condition variable;
// stop() sets done_ under the mutex, wakes the thread and joins it, and the destructor does the
// same if nobody has yet.
Progress::Progress(bool enabled, const std::vector<std::string>& inputs,
                   std::function<void(const std::string&)> show)
    : files_(inputs.size()), show_(std::move(show)) {
  if (!enabled) return;
  totalBytes_ = 0;
  for (const std::string& input : inputs) {
    struct stat info {};
    if (input == "-" || stat(input.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      // One input of unknown size makes the whole total unknown, as a share of a partial sum would
      // read too high.
      totalBytes_ = -1;
      break;
    }
    totalBytes_ += info.st_size;
  }
  thread_ = std::thread([this] {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    auto next = start + std::chrono::seconds(1);
    while (!done_) {
      if (wake_.wait_until(lock, next, [this] { return done_; })) break;
      // Counted from the last deadline, not from now, so a slow show_ does not shift the rhythm.
      next += std::chrono::milliseconds(500);
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      show_(line(elapsed.count()));
    }
  });
}

void Progress::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

std::string Progress::line(double seconds) const {
  std::string out = "\r\033[Ksc5view: " + std::to_string(filesDone.load()) + " of " +
                    std::to_string(files_) + (files_ == 1 ? " file, " : " files, ") +
                    std::to_string(read.cells.load()) + " cells";
  const int64_t bytes = read.bytes.load();
  if (totalBytes_ > 0 && bytes > 0) {
    const double share =
        std::min(1.0, static_cast<double>(bytes) / static_cast<double>(totalBytes_));
    out += ", " + std::to_string(static_cast<int>(share * 100)) + "% read";
    if (share < 1.0 && seconds >= 1.0) {
      // With a quarter read after 3 s, 3 * 0.75 / 0.25 gives 9 s left.
      const auto left = static_cast<long long>(std::ceil(seconds * (1.0 - share) / share));
      out += ", about " + std::to_string(left) + " s left";
    }
  }
  return out;
}

}  // namespace sc5view
