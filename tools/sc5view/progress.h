// The progress line on a terminal, once the work takes more than a second:
// files done, stored cells converted, and the share of the input read with
// an estimate of the time left.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reader.h"

namespace sc5view {

class Progress {
 public:
  // `show` writes a line (beginning with a carriage return) where the line
  // goes; `clear` is left to the caller's complaint lines.
  Progress(bool enabled, const std::vector<std::string>& inputs,
           std::function<void(const std::string&)> show);
  ~Progress() { stop(); }
  // Ends the line's updates (the caller then clears the line).
  void stop();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  sc5host::ReadProgress read;
  std::atomic<size_t> filesDone{0};

  // The line as it stands after `seconds` of work.
  std::string line(double seconds) const;

 private:
  size_t files_;
  int64_t totalBytes_ = -1;  // -1 when an input's size is not known beforehand
  std::function<void(const std::string&)> show_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
};

}  // namespace sc5view
