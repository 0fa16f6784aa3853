// Temporary files are never left behind: every one is registered while it
// exists, and SIGINT, SIGTERM or SIGHUP removes them all before the process
// ends with 128 + the signal.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace sc5view {

class TemporaryFiles {
 public:
  // Makes a file from an mkostemp `pattern` (its XXXXXX replaced) and
  // registers it in one step, so that no signal finds it unregistered;
  // returns its descriptor, or -1 with errno set.
  int create(std::string& pattern);
  void remove(const std::string& path);
  // Unlinks every registered file.
  void removeAll();

 private:
  std::mutex mutex_;
  std::set<std::string> paths_;
};

TemporaryFiles& temporaryFiles();

// Call before starting any thread: the three signals are blocked in every
// thread and taken by a watcher, which removes the temporary files, runs
// `beforeExit` (clearing the progress line) and exits with 128 + signal.
void handleSignals(std::function<void()> beforeExit);

}  // namespace sc5view
