// The registry of temporary files, and the thread that answers signals.
#include "cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace sc5view {

int TemporaryFiles::create(std::string& pattern) {
  std::lock_guard lock(mutex_);
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) paths_.insert(pattern);
  return fd;
}

void TemporaryFiles::remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  paths_.erase(path);
}

void TemporaryFiles::removeAll() {
  std::lock_guard lock(mutex_);
  for (const std::string& path : paths_) unlink(path.c_str());
  paths_.clear();
}

TemporaryFiles& temporaryFiles() {
  static TemporaryFiles files;
  return files;
}

void handleSignals(std::function<void()> beforeExit) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals, beforeExit = std::move(beforeExit)] {
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    temporaryFiles().removeAll();
    if (beforeExit) beforeExit();
    std::fflush(stderr);
    _exit(128 + signal);
  }).detach();
}

}  // namespace sc5view
