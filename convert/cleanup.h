// Temporary files are never left behind: each is registered before it is
// made and forgotten only once it is renamed into place or removed, and
// SIGINT, SIGTERM, SIGHUP or SIGQUIT removes every registered file before the
// process ends by that signal.  The registry's one lock serialises all of
// it: the signal watcher takes it and never lets it go, so that no file is
// made, renamed or forgotten between its cleaning and the end.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace sc5convert {

class TemporaryFiles {
 public:
  // Makes a new file named by `pattern`, whose trailing XXXXXX are replaced
  // by a fresh name, and opens it for writing; returns its descriptor, or
  // -1 with errno set.
  int create(std::string& pattern);
  // Makes a fresh name of `pattern` a second link of the file `existing`;
  // false with errno set (the file system may hold no links).
  bool link(const std::string& existing, std::string& pattern);
  // Renames `path` to a fresh name of `pattern`, never over a file; false
  // with errno set.
  bool renameAside(const std::string& path, std::string& pattern);
  // Renames a registered file to `target` and forgets it; false with errno
  // set (the file is still registered).
  bool rename(const std::string& path, const std::string& target);
  // Unlinks a registered file and forgets it.
  void remove(const std::string& path);
  // Forgets a registered file without unlinking it: it is kept.
  void keep(const std::string& path);

  // Holds the registry, for steps that no signal may split: the watcher
  // waits until the holder lets go.  The holder's own calls above go
  // through.
  std::unique_lock<std::recursive_mutex> hold() { return std::unique_lock(mutex_); }

  // Takes the registry for good and unlinks every registered file: only
  // for the end of the process.
  void removeAllForExit();
  // Takes the registry for good, so that a signal's watcher waits for the
  // end instead: for an exit under way, whose static objects the watcher
  // must not touch as they are destroyed.
  void holdForExit() { mutex_.lock(); }

 private:
  std::recursive_mutex mutex_;
  std::set<std::string> paths_;
};

// The one registry, never destroyed: the watcher may use it at any moment
// up to the end of the process.
TemporaryFiles& temporaryFiles();

// Call before starting any thread: the four signals (those not ignored
// when the process started, so that nohup and the like still hold) are
// blocked in every thread and taken by a watcher, which removes the
// temporary files, runs `beforeExit` (clearing the progress line, giving
// the terminal back) and ends the process by the same signal, so that the
// parent sees a death by it.  A signal once exit() has begun (the work
// done, every output in place) is left to wait for the end.
void handleSignals(std::function<void()> beforeExit);

}  // namespace sc5convert
