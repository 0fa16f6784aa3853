// Standard output, a device written directly, or a temporary file beside
// the target renamed into place.
#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string_view>

#include "cleanup.h"
#include "joined.h"

namespace sc5convert {

namespace {

namespace fs = std::filesystem;

std::string systemError(const char* what) { return std::string(what) + std::strerror(errno); }

// Outputs get the ordinary mode of a new file (a temporary is made private).
mode_t newFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(022);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

bool namesStandardOutput(const std::string& path) {
  return path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

// The descriptor that /dev/fd/N, /proc/self/fd/N or /dev/stderr names, or
// -1.  Such a name is a link to what the descriptor holds, which for a
// pipe (process substitution, >(gzip > x)) is no path at all.
int namedDescriptor(const std::string& path) {
  if (path == "/dev/stderr") return STDERR_FILENO;
  std::string_view number(path);
  for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"})
    if (number.substr(0, prefix.size()) == prefix) {
      number.remove_prefix(prefix.size());
      int fd = 0;
      const auto [end, failed] = std::from_chars(number.data(), number.data() + number.size(), fd);
      return failed == std::errc() && end == number.data() + number.size() && !number.empty() ? fd
                                                                                              : -1;
    }
  return -1;
}

}  // namespace

std::unique_ptr<Output> Output::standardOutput() {
  std::unique_ptr<Output> out(new Output);
  out->stream_ = stdout;
  out->path_.assign(1, '-');  // not = "-": GCC 12 at -O3 warns falsely (-Wrestrict)
  out->direct_ = true;
  return out;
}

std::unique_ptr<Output> Output::stream(std::FILE* stream, const std::string& name) {
  std::unique_ptr<Output> out(new Output);
  out->stream_ = stream;
  out->path_ = name;
  out->direct_ = true;
  return out;
}

// `out` writing to `fd` (taken, -1 after a failed open) as the bytes come;
// null with `error` when it cannot.
std::unique_ptr<Output> Output::writtenDirectly(std::unique_ptr<Output> out, int fd,
                                                std::string& error) {
  out->stream_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (out->stream_ == nullptr) {
    error = systemError("cannot write: ");
    if (fd >= 0) close(fd);
    return nullptr;
  }
  out->direct_ = true;
  return out;
}

std::unique_ptr<Output> Output::file(const std::string& path, std::string& error,
                                     const std::string& temporaryTag) {
  if (namesStandardOutput(path)) return standardOutput();
  std::unique_ptr<Output> out(new Output);
  out->path_ = path;
  out->target_ = path;

  // A descriptor already open takes the bytes directly, as a FIFO does,
  // from where it stands.
  if (const int named = namedDescriptor(path); named >= 0) {
    // One open for reading only cannot take them (a closed one fails F_GETFL).
    const int flags = fcntl(named, F_GETFL);
    int fd = -1;
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY)
      errno = EBADF;
    else if (flags >= 0)
      fd = fcntl(named, F_DUPFD_CLOEXEC, 0);
    return writtenDirectly(std::move(out), fd, error);
  }

  // A symlink is written through: its target is replaced, the link stays.
  struct stat link {};
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code failed;
    out->target_ = fs::weakly_canonical(path, failed).string();
    if (failed) {
      errno = failed.value();
      error = systemError("cannot write: ");
      return nullptr;
    }
  }
  struct stat existing {};
  const bool exists = stat(out->target_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    error = "cannot write: is a directory";
    return nullptr;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    // A device or a FIFO takes the bytes as they come.
    const int fd = open(out->target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    return writtenDirectly(std::move(out), fd, error);
  }

  // A short temporary name, so that any name the file system takes works.
  const fs::path target(out->target_);
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern =
      (directory / (".sc5-" + (temporaryTag.empty() ? "" : temporaryTag + "-") + "XXXXXX"))
          .string();
  const int fd = temporaryFiles().create(pattern);
  if (fd < 0) {
    error = systemError("cannot write: ");
    return nullptr;
  }
  out->temporary_ = pattern;
  if (exists) {
    // A replaced file keeps its mode, and its owner where that may be set
    // (without its owner, not its set-id bits).
    const bool owned = fchown(fd, existing.st_uid, existing.st_gid) == 0;
    (void)fchmod(fd, existing.st_mode & (owned ? 07777 : 0777));
  } else {
    (void)fchmod(fd, newFileMode());
  }
  out->stream_ = fdopen(fd, "wb");
  if (out->stream_ == nullptr) {
    close(fd);
    error = systemError("cannot write: ");
    return nullptr;
  }
  return out;
}

bool Output::writesDirectly(const std::string& path) {
  struct stat existing {};
  return namesStandardOutput(path) || namedDescriptor(path) >= 0 ||
         (stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
          !S_ISDIR(existing.st_mode));
}

std::unique_ptr<Output> Output::memory() {
  std::unique_ptr<Output> out(new Output);
  out->memory_ = true;
  out->direct_ = true;
  return out;
}

void Output::moveTo(Output& to) {
  if (held_.empty()) {
    to.write(std::string_view(buffer_.get(), used_));
  } else {
    flush();
    to.write(held_);
    held_.clear();
  }
  used_ = 0;
}

void Output::writeOut(const char* bytes, size_t size) {
  if (memory_) {
    held_.append(bytes, size);
    return;
  }
  if (!failure_.empty() || stream_ == nullptr || size == 0) return;
  if (std::fwrite(bytes, 1, size, stream_) != size) {
    failure_ = systemError(direct_ && stream_ == stdout ? "cannot write to standard output: "
                                                        : "cannot write: ");
    return;
  }
  if (direct_) return;
  unstarted_ += size;
  if (unstarted_ >= kWriteBehind) {
    if (std::fflush(stream_) != 0) {
      failure_ = systemError("cannot write: ");
      return;
    }
    startWriteback();
  }
}

// Asks the kernel to begin writing the file's dirty pages to its disk now,
// without waiting: the sync that commits the file then finds most of them
// written while the conversion went on.  Only a hint, so a filesystem that
// refuses it changes nothing; the commit's fsync still makes the file safe.
void Output::startWriteback() {
  unstarted_ = 0;
#ifdef SYNC_FILE_RANGE_WRITE
  (void)sync_file_range(fileno(stream_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void Output::flush() {
  if (!buffer_) return;
  writeOut(buffer_.get(), used_);
  used_ = 0;
}

bool Output::overwrite(uint64_t offset, std::string_view bytes) {
  if (direct_ || stream_ == nullptr) return false;
  flush();
  if (!failure_.empty()) return false;
  if (std::fflush(stream_) != 0) {
    failure_ = systemError("cannot write: ");
    return false;
  }
  const int fd = fileno(stream_);
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t wrote =
        pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      failure_ = systemError("cannot write: ");
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

void Output::closeStream() {
  if (stream_ != nullptr && stream_ != stdout) std::fclose(stream_);
  stream_ = nullptr;
}

bool Output::complete(std::string& error) {
  if (completed_) return true;
  completed_ = true;
  flush();
  const bool toStandardOutput = stream_ == stdout;
  if (stream_ != nullptr && failure_.empty() &&
      (std::fflush(stream_) != 0 || std::ferror(stream_) != 0))
    failure_ =
        systemError(toStandardOutput ? "cannot write to standard output: " : "cannot write: ");
  // A file's last pages go to its disk now; it is synced and closed by
  // sync().  A stream written directly is done.
  if (!direct_ && stream_ != nullptr && failure_.empty()) startWriteback();
  if (direct_ || !failure_.empty()) {
    if (stream_ != nullptr && !toStandardOutput && std::fclose(stream_) != 0 && failure_.empty())
      failure_ = systemError("cannot write: ");
    stream_ = nullptr;
  }
  buffer_.reset();
  used_ = kBufferSize;  // every later write reaches flush, which writes nothing
  if (failure_.empty()) return true;
  error = failure_;
  abandon();
  return false;
}

bool Output::sync(std::string& error) {
  if (failure_.empty() && !synced_ && !done_ && !direct_) {
    synced_ = true;
    if (stream_ != nullptr) {
      if (fsync(fileno(stream_)) != 0) failure_ = systemError("cannot write: ");
      if (std::fclose(stream_) != 0 && failure_.empty()) failure_ = systemError("cannot write: ");
      stream_ = nullptr;
    }
    if (!failure_.empty()) abandon();
  }
  if (failure_.empty()) return true;
  error = failure_;
  return false;
}

bool Output::publish(std::string& error) {
  if (done_) return failure_.empty();
  if (!sync(error)) return false;
  if (temporary_.empty()) {
    done_ = true;
    return true;
  }
  // Renamed and forgotten in one step, which no signal's cleaning splits.
  if (!temporaryFiles().rename(temporary_, target_)) {
    error = systemError("cannot write: ");
    abandon();
    return false;
  }
  temporary_.clear();
  done_ = true;
  return true;
}

void Output::abandon() {
  done_ = true;
  closeStream();
  if (!temporary_.empty()) temporaryFiles().remove(temporary_);
}

Output::~Output() {
  if (!done_) abandon();
}

}  // namespace sc5convert
