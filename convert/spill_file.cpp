// The held bytes: memory first, then the temporary file.
#include "spill_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace sc5convert {

SpillFile::~SpillFile() {
  if (fd_ >= 0) close(fd_);
}

// Must succeed before write() gathers kHeldInMemory bytes, since spill() uses fd_ without testing
// it. A second call keeps the file already open.
bool SpillFile::open() {
  if (fd_ >= 0) return true;
  const char* directory = std::getenv("TMPDIR");
  if (directory == nullptr || *directory == '\0') directory = "/tmp";
#ifdef O_TMPFILE
  // Makes a file with no name at all; where the filesystem refuses the flag, the named file below
  // is tried instead.
  fd_ = ::open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ >= 0) return true;
#endif
  std::string pattern = std::string(directory) + "/sc5view-XXXXXX";
  // mkostemp fills in the Xs in place, so pattern then holds the real name to unlink.
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ >= 0) unlink(pattern.c_str());
  return fd_ >= 0;
}

void SpillFile::write(std::string_view bytes) {
  size_ += bytes.size();
  held_.append(bytes);
  if (held_.size() >= kHeldInMemory) spill();
}

// The bytes in memory to the end of the file.
void SpillFile::spill() {
  // After a failure the bytes are dropped but still counted, so memory stays bounded while the
  // caller goes on writing.
  if (failure_.empty()) {
    for (size_t done = 0; done < held_.size();) {
      const ssize_t wrote =
          pwrite(fd_, held_.data() + done, held_.size() - done, static_cast<off_t>(inFile_ + done));
      if (wrote < 0 && errno == EINTR) continue;
      // A write of zero bytes sets no errno, so it is reported as a full disk.
      if (wrote <= 0) {
        failure_ = std::string("cannot hold a sheet back in a temporary file: ") +
                   std::strerror(wrote < 0 ? errno : ENOSPC);
        break;
      }
      done += static_cast<size_t>(wrote);
    }
  }
  inFile_ += held_.size();
  held_.clear();
}

bool SpillFile::writeTo(Output& to, const std::vector<uint64_t>& holes, std::string_view filling) {
  size_t hole = 0;
  uint64_t at = 0;  // offset among the bytes held
  // A stretch of the bytes held, with the filling at each hole in it.
  const auto pass = [&](std::string_view bytes) {
    // Holes must ascend, or the subtraction below wraps. Holding "abcdef" with holes 2 and 6 and
    // filling "X" gives "abXcdefX": <= takes in a hole at the very end, and advancing hole keeps
    // one on a chunk boundary from being filled twice.
    while (hole < holes.size() && holes[hole] <= at + bytes.size()) {
      const auto before = static_cast<size_t>(holes[hole] - at);
      to.write(bytes.substr(0, before));
      to.write(filling);
      bytes.remove_prefix(before);
      at += before;
      ++hole;
    }
    to.write(bytes);
    at += bytes.size();
  };
  if (inFile_ > 0 && failure_.empty()) {
    constexpr size_t kChunk = size_t{1} << 16;
    const auto chunk = std::make_unique<char[]>(kChunk);
    for (uint64_t done = 0; done < inFile_;) {
      const ssize_t got =
          pread(fd_, chunk.get(), static_cast<size_t>(std::min<uint64_t>(kChunk, inFile_ - done)),
                static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      // End of file before inFile_ bytes means some are lost, hence EIO.
      if (got <= 0) {
        failure_ = std::string("cannot read back a sheet held in a temporary file: ") +
                   std::strerror(got < 0 ? errno : EIO);
        break;
      }
      pass(std::string_view(chunk.get(), static_cast<size_t>(got)));
      done += static_cast<uint64_t>(got);
    }
  }
  // The bytes in memory follow those in the file, and at carries on across both.
  if (failure_.empty()) pass(held_);
  held_.clear();
  // The file's blocks are given back between sheets.
  if (inFile_ > 0 && ftruncate(fd_, 0) != 0 && failure_.empty())
    failure_ = std::string("cannot hold a sheet back in a temporary file: ") + std::strerror(errno);
  // Offsets restart for the next sheet on the same descriptor, but failure_ stays set, so later
  // calls return false too.
  inFile_ = 0;
  size_ = 0;
  return failure_.empty();
}

}  // namespace sc5convert
