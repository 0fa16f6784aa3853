// The registry of temporary files, and the thread that answers signals.
#include "cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace sc5convert {

namespace {

constexpr std::string_view kPlaceholder = "XXXXXX";

// Replaces the pattern's trailing placeholder with six random letters and
// digits; false when it has none.
bool freshName(std::string& pattern) {
  if (pattern.size() < kPlaceholder.size() ||
      pattern.compare(pattern.size() - kPlaceholder.size(), kPlaceholder.size(), kPlaceholder) != 0)
    return false;
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[kPlaceholder.size()];
  size_t got = 0;
  while (got < sizeof random) {
    const ssize_t n = getrandom(random + got, sizeof random - got, 0);
    if (n > 0)
      got += static_cast<size_t>(n);
    else if (errno != EINTR)
      return false;
  }
  for (size_t i = 0; i < sizeof random; ++i)
    pattern[pattern.size() - kPlaceholder.size() + i] = kLetters[random[i] % (sizeof kLetters - 1)];
  return true;
}

// Registers a fresh name of `pattern`, then makes it, and tries another
// name when one is taken; `make` returns 0 or more, or -1 with errno.
template <typename Make>
int makeRegistered(std::set<std::string>& paths, std::string& pattern, Make make) {
  const std::string original = pattern;
  for (int attempt = 0; attempt < 100; ++attempt) {
    pattern = original;
    if (!freshName(pattern)) {
      errno = EINVAL;
      return -1;
    }
    if (!paths.insert(pattern).second) continue;
    const int result = make(pattern);
    if (result >= 0) return result;
    const int cause = errno;
    paths.erase(pattern);
    errno = cause;
    if (cause != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

int TemporaryFiles::create(std::string& pattern) {
  std::lock_guard lock(mutex_);
  return makeRegistered(paths_, pattern, [](const std::string& name) {
    return open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  });
}

bool TemporaryFiles::link(const std::string& existing, std::string& pattern) {
  std::lock_guard lock(mutex_);
  return makeRegistered(paths_, pattern, [&](const std::string& name) {
           return ::link(existing.c_str(), name.c_str());
         }) == 0;
}

bool TemporaryFiles::renameAside(const std::string& path, std::string& pattern) {
  std::lock_guard lock(mutex_);
  return makeRegistered(paths_, pattern, [&](const std::string& name) {
           if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
             return 0;
           if (errno != EINVAL && errno != ENOSYS) return -1;
           // A file system that cannot refuse to replace: the name is
           // checked free first, a fresh random name that nothing else makes.
           struct stat taken {};
           if (lstat(name.c_str(), &taken) == 0) {
             errno = EEXIST;
             return -1;
           }
           return std::rename(path.c_str(), name.c_str());
         }) == 0;
}

bool TemporaryFiles::rename(const std::string& path, const std::string& target) {
  std::lock_guard lock(mutex_);
  if (std::rename(path.c_str(), target.c_str()) != 0) return false;
  paths_.erase(path);
  return true;
}

void TemporaryFiles::remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  unlink(path.c_str());
  paths_.erase(path);
}

void TemporaryFiles::keep(const std::string& path) {
  std::lock_guard lock(mutex_);
  paths_.erase(path);
}

void TemporaryFiles::removeAllForExit() {
  mutex_.lock();  // never let go: the process ends with it held
  for (const std::string& path : paths_) unlink(path.c_str());
  paths_.clear();
}

TemporaryFiles& temporaryFiles() {
  static TemporaryFiles* const files = new TemporaryFiles;
  return *files;
}

void handleSignals(std::function<void()> beforeExit) {
  sigset_t signals;
  sigemptyset(&signals);
  bool any = false;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
    sigaddset(&signals, signal);
    any = true;
  }
  if (!any) return;
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Registered after the objects `beforeExit` may use were made, so run
  // before they are destroyed.
  std::atexit([] { temporaryFiles().holdForExit(); });
  std::thread([signals, beforeExit = std::move(beforeExit)] {
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    temporaryFiles().removeAllForExit();
    if (beforeExit) beforeExit();
    std::fflush(stderr);
    // The same signal again, now with its default action and unblocked in
    // this thread: the process ends by it, as it would have untouched.
    std::signal(signal, SIG_DFL);
    raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signal);  // not reached
  }).detach();
}

}  // namespace sc5convert
