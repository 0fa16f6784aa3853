// Bytes held back until what comes before them can be written: the first
// MiB in memory, the rest in an unlinked temporary file ($TMPDIR or /tmp),
// which is gone once closed, whatever ends the process.  Memory stays
// bounded by kHeldInMemory and one copying buffer, however much is held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output.h"

namespace sc5convert {

class SpillFile {
 public:
  static constexpr size_t kHeldInMemory = size_t{1} << 20;

  SpillFile() = default;
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;
  ~SpillFile();

  // Makes the temporary file; false when none can be made.
  bool open();
  bool isOpen() const { return fd_ >= 0; }
  void write(std::string_view bytes);
  // Bytes held.
  uint64_t size() const { return size_; }
  // Writes the bytes held to `to`, and at each of `holes` (offsets among
  // them, in order) `filling` first, then holds none; false when the file
  // failed (its failure() says why), nothing more written then.
  bool writeTo(Output& to, const std::vector<uint64_t>& holes, std::string_view filling);
  // The first failure to write or read the temporary file, or empty.
  const std::string& failure() const { return failure_; }

 private:
  void spill();
  int fd_ = -1;
  std::string held_;     // the bytes past those in the file
  uint64_t inFile_ = 0;  // bytes in the file, from its start
  uint64_t size_ = 0;
  std::string failure_;
};

}  // namespace sc5convert
