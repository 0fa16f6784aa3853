// The host file's read and seek entries over a buffered file descriptor or
// over memory.
#include "host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sc5host {

namespace {

constexpr size_t kBufferSize = 1 << 20;

InputFile& self(HostFile* file) { return *reinterpret_cast<InputFile*>(file); }

// Makes [position, position + want) available in the buffer as far as the
// file reaches; false on a system error.
bool fill(InputFile& f, uint64_t want) {
  if (f.position >= f.bufferOffset && f.position + want <= f.bufferOffset + f.bufferFill)
    return true;
  if (f.position >= f.size) return true;
  f.bufferOffset = f.position;
  f.bufferFill = 0;
  while (f.bufferFill < f.bytes.size() && f.readAt) {
    const int64_t n = f.readAt(f.bufferOffset + f.bufferFill, f.bytes.data() + f.bufferFill,
                               f.bytes.size() - f.bufferFill, f.failure);
    if (n < 0) {
      f.failed = true;
      return false;
    }
    if (n == 0) break;
    f.bufferFill += static_cast<uint64_t>(n);
  }
  while (f.bufferFill < f.bytes.size() && !f.readAt) {
    const ssize_t n = pread(f.fd, f.bytes.data() + f.bufferFill, f.bytes.size() - f.bufferFill,
                            static_cast<off_t>(f.origin + f.bufferOffset + f.bufferFill));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      f.failed = true;
      f.failure = {FailureCode::System, errno, std::string("read error: ") + std::strerror(errno)};
      return false;
    }
    if (n == 0) break;
    f.bufferFill += static_cast<uint64_t>(n);
  }
  return true;
}

int32_t readEntry(HostFile* file, void* buffer, uint32_t size, uint32_t* count) {
  InputFile& f = self(file);
  *count = 0;
  if (!f.inMemory && !fill(f, size)) return 1;
  if (f.position >= f.size) f.readPastEnd = true;
  if (f.position < f.bufferOffset || f.position >= f.bufferOffset + f.bufferFill) return 0;
  const uint64_t inBuffer = f.position - f.bufferOffset;
  const auto n = static_cast<uint32_t>(std::min<uint64_t>(size, f.bufferFill - inBuffer));
  std::memcpy(buffer, f.bytes.data() + inBuffer, n);
  f.position += n;
  *count = n;
  return 0;
}

int32_t seekEntry(HostFile* file, uint32_t, int32_t offset) {
  InputFile& f = self(file);
  if (offset < 0) return 1;
  f.position = static_cast<uint64_t>(offset);
  return 0;
}

}  // namespace

InputFile::InputFile() : host{nullptr, &readEntry, nullptr, &seekEntry} {}

InputFile::~InputFile() {
  if (fd >= 0) close(fd);
}

std::unique_ptr<InputFile> memoryInput(std::vector<uint8_t> bytes) {
  auto input = std::make_unique<InputFile>();
  input->inMemory = true;
  input->size = bytes.size();
  input->bufferFill = bytes.size();
  input->bytes = std::move(bytes);
  return input;
}

namespace {

// File offsets of the format are signed 32-bit: a larger file cannot be one.
constexpr uint64_t kLargestInput = 0x7FFFFFFF;
Failure tooLarge() { return {FailureCode::TooLarge, 0, "too large for a SuperCalc 5 file"}; }

// The 12 bytes every SuperCalc 5 file begins with: what lacks them is
// refused before anything else is read or copied.
constexpr char kSignature[] = "SuperCalc90b";
constexpr size_t kSignatureSize = sizeof kSignature - 1;
Failure notSuperCalc5() { return {FailureCode::NotSuperCalc5, 0, "not a SuperCalc 5 file"}; }

bool isSignature(const uint8_t* bytes, size_t size) {
  return size == kSignatureSize && std::memcmp(bytes, kSignature, kSignatureSize) == 0;
}

// The failed system call's errno, with what was being done.
Failure systemError(const char* what) {
  const int cause = errno;
  return {FailureCode::System, cause, std::string(what) + std::strerror(cause)};
}

// An input over a descriptor of a regular file of `size` bytes, read from
// `origin` on; takes the descriptor.
std::unique_ptr<InputFile> fileInput(int fd, uint64_t origin, uint64_t size, Failure& error,
                                     size_t bufferSize = kBufferSize) {
  if (size > kLargestInput) {
    error = tooLarge();
    close(fd);
    return nullptr;
  }
  auto input = std::make_unique<InputFile>();
  input->fd = fd;
  input->origin = origin;
  input->size = size;
  input->bytes.resize(std::min<uint64_t>(bufferSize, std::max<uint64_t>(size, 512)));
  return input;
}

// An unlinked temporary file in $TMPDIR (or /tmp), gone when closed.
int temporaryFile() {
  const char* directory = std::getenv("TMPDIR");
  if (directory == nullptr || *directory == '\0') directory = "/tmp";
#ifdef O_TMPFILE
  const int fd = open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  std::string pattern = std::string(directory) + "/sc5view-XXXXXX";
  const int named = mkostemp(pattern.data(), O_CLOEXEC);
  if (named >= 0) unlink(pattern.c_str());
  return named;
}

// Reads up to `size` bytes, fewer only at the end of the input (from
// offset `at`, or from where it stands when `at` is negative); the count,
// or -1 with errno set.
ssize_t readUpTo(int fd, uint8_t* into, size_t size, off_t at) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = at < 0 ? read(fd, into + got, size - got)
                             : pread(fd, into + got, size - got, at + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

bool writeAll(int fd, const uint8_t* bytes, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t w = write(fd, bytes + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    done += static_cast<size_t>(w);
  }
  return true;
}

// A pipe, terminal or device cannot seek: its bytes are copied into an
// unlinked temporary file (never into memory), up to the largest input,
// once its first bytes show the signature.
std::unique_ptr<InputFile> spool(int from, Failure& error) {
  std::vector<uint8_t> chunk(1 << 16);
  const ssize_t head = readUpTo(from, chunk.data(), kSignatureSize, -1);
  if (head < 0) {
    error = systemError("read error: ");
    return nullptr;
  }
  if (!isSignature(chunk.data(), static_cast<size_t>(head))) {
    error = notSuperCalc5();
    return nullptr;
  }
  const int fd = temporaryFile();
  if (fd < 0) {
    error = systemError("cannot make a temporary file: ");
    return nullptr;
  }
  uint64_t size = 0;
  for (ssize_t n = head;; n = read(from, chunk.data(), chunk.size())) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = systemError("read error: ");
      close(fd);
      return nullptr;
    }
    if (n == 0) break;
    size += static_cast<uint64_t>(n);
    if (size > kLargestInput) {
      error = tooLarge();
      close(fd);
      return nullptr;
    }
    if (!writeAll(fd, chunk.data(), static_cast<size_t>(n))) {
      error = systemError("cannot spool the input: ");
      close(fd);
      return nullptr;
    }
  }
  return fileInput(fd, 0, size, error);
}

// Standard input or an opened path: a regular file is read in place.
std::unique_ptr<InputFile> inputOf(int fd, bool owned, Failure& error) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = systemError("cannot open: ");
    if (owned) close(fd);
    return nullptr;
  }
  if (S_ISDIR(info.st_mode)) {
    error = {FailureCode::System, EISDIR, "cannot open: is a directory"};
    if (owned) close(fd);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    auto input = spool(fd, error);
    if (owned) close(fd);
    return input;
  }
  // Standard input redirected from a file is read from where it stands.
  const off_t at = owned ? 0 : lseek(fd, 0, SEEK_CUR);
  const auto origin = static_cast<uint64_t>(std::max<off_t>(at, 0));
  const auto length = static_cast<uint64_t>(info.st_size);
  uint8_t head[kSignatureSize];
  const ssize_t got = readUpTo(fd, head, sizeof head, static_cast<off_t>(origin));
  if (got < 0 || !isSignature(head, static_cast<size_t>(got))) {
    error = got < 0 ? systemError("read error: ") : notSuperCalc5();
    if (owned) close(fd);
    return nullptr;
  }
  const int mine = owned ? fd : fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (mine < 0) {
    error = systemError("cannot open: ");
    return nullptr;
  }
  return fileInput(mine, origin, length > origin ? length - origin : 0, error);
}

}  // namespace

std::unique_ptr<InputFile> openInput(const std::string& path, Failure& error) {
  if (path == "-") return inputOf(STDIN_FILENO, false, error);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = systemError("cannot open: ");
    return nullptr;
  }
  return inputOf(fd, true, error);
}

std::unique_ptr<InputFile> streamInput(
    uint64_t size, std::function<int64_t(uint64_t, uint8_t*, size_t, Failure&)> readAt,
    Failure& error) {
  if (size > kLargestInput) {
    error = tooLarge();
    return nullptr;
  }
  auto input = std::make_unique<InputFile>();
  input->size = size;
  input->readAt = std::move(readAt);
  input->bytes.resize(std::min<uint64_t>(kBufferSize, std::max<uint64_t>(size, 512)));
  return input;
}

std::unique_ptr<InputFile> sameInput(const InputFile& input, Failure& error, size_t bufferSize) {
  if (input.inMemory || input.readAt) return nullptr;
  const int fd = fcntl(input.fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    error = systemError("cannot open: ");
    return nullptr;
  }
  // A reader beside the first reads a part of the file: a quarter of the
  // buffer serves it as well.
  return fileInput(fd, input.origin, input.size, error,
                   bufferSize > 0 ? bufferSize : kBufferSize / 4);
}

}  // namespace sc5host
