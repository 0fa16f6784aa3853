// Standard output, or a temporary file beside the target renamed into place.
#include "output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "joined.h"

namespace sc5view {

namespace {

// Outputs get the ordinary mode of a new file (mkstemp makes them private).
mode_t newFileMode() {
  // Gives an output two endings: commit puts it in place, abandon drops it. Writes gather in a
  // buffer, and for a file they go to a temporary one until commit renames it. Standard output
  // takes the same calls but has no temporary file and is not closed here.
  static const mode_t mode = [] {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    const mode_t mask = umask(022);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

}  // namespace

std::unique_ptr<Output> Output::standardOutput() {
  std::unique_ptr<Output> out(new Output);
  out->stream_ = stdout;
  out->path_.assign(1, '-');  // not = "-": GCC 12 at -O3 warns falsely (-Wrestrict)
  out->isStandardOutput_ = true;
  return out;
}

std::unique_ptr<Output> Output::file(const std::string& path, std::string& error) {
  const std::filesystem::path target(path);
  const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
  // In the target's own directory because rename cannot cross file systems. mkstemp replaces the
  // X's in place, so pattern then holds the real name.
  std::string pattern =
      (directory / sc5host::joined({".", target.filename().string(), ".tmp-XXXXXX"})).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error = std::string("cannot write: ") + std::strerror(errno);
    return nullptr;
  }
  fchmod(fd, newFileMode());
  std::unique_ptr<Output> out(new Output);
  out->path_ = path;
  // Set before fdopen can fail, so that destroying out on that path removes the file.
  out->temporary_ = pattern;
  out->stream_ = fdopen(fd, "wb");
  if (out->stream_ == nullptr) {
    close(fd);
    error = std::string("cannot write: ") + std::strerror(errno);
    return nullptr;
  }
  return out;
}

void Output::flush() {
  if (used_ > 0 && stream_ != nullptr) std::fwrite(buffer_.get(), 1, used_, stream_);
  used_ = 0;
}

void Output::closeStream() {
  if (stream_ != nullptr && !isStandardOutput_) std::fclose(stream_);
  stream_ = nullptr;
}

bool Output::commit(std::string& error) {
  // Set even if the commit fails, as the failure path removes the temporary file itself.
  done_ = true;
  flush();
  if (isStandardOutput_) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      error = std::string("cannot write to standard output: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  bool ok = true;
  if (stream_ != nullptr) {
    // Synced before the rename, so that the final name does not appear ahead of its data.
    ok = std::fflush(stream_) == 0 && !std::ferror(stream_) && fsync(fileno(stream_)) == 0;
    // fclose stands first so that it runs even when ok is already false.
    ok = std::fclose(stream_) == 0 && ok;
    stream_ = nullptr;
  }
  if (ok && std::rename(temporary_.c_str(), path_.c_str()) == 0) return true;
  error = std::string("cannot write: ") + std::strerror(errno);
  std::remove(temporary_.c_str());
  return false;
}

void Output::abandon() {
  done_ = true;
  closeStream();
  if (!temporary_.empty()) std::remove(temporary_.c_str());
}

Output::~Output() {
  if (!done_) abandon();
}

}  // namespace sc5view
