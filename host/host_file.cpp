// The host file's read and seek entries over a buffered file descriptor or
// over memory.
#include "host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
  while (f.bufferFill < f.bytes.size()) {
    const ssize_t n = pread(f.fd, f.bytes.data() + f.bufferFill, f.bytes.size() - f.bufferFill,
                            static_cast<off_t>(f.bufferOffset + f.bufferFill));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      f.failed = true;
      f.failure = std::strerror(errno);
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

// A pipe or terminal cannot seek: its bytes are held in memory.
std::unique_ptr<InputFile> spool(int fd, std::string& error) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::string("read error: ") + std::strerror(errno);
      return nullptr;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return memoryInput(std::move(bytes));
}

}  // namespace

std::unique_ptr<InputFile> openInput(const std::string& path, std::string& error) {
  if (path == "-") return spool(STDIN_FILENO, error);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    error = std::string("cannot open: ") +
            (S_ISDIR(info.st_mode) ? "is a directory" : std::strerror(errno));
    close(fd);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    auto input = spool(fd, error);
    close(fd);
    return input;
  }
  auto input = std::make_unique<InputFile>();
  input->fd = fd;
  input->size = static_cast<uint64_t>(info.st_size);
  input->bytes.resize(std::min<uint64_t>(kBufferSize, std::max<uint64_t>(input->size, 512)));
  return input;
}

}  // namespace sc5host
