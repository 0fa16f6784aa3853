// An in-memory HostFile for tests: counts and logs its read and seek calls,
// delivers short reads of a chosen size, and fails chosen calls.
#pragma once

#include <cstdint>
#include <vector>

#include "sc5filter.h"
#include "support/sc5_builder.h"

namespace sc5test {

struct FileCall {
  char what;        // 'r' read, 's' seek
  uint32_t offset;  // position before a read; target of a seek
  uint32_t count;   // bytes delivered by a read
  bool operator==(const FileCall&) const = default;
};

struct MemoryFile {
  HostFile host;  // first, so the module's HostFile* is this object
  Bytes data;
  uint32_t position = 0;
  uint32_t readSize = 512;  // at most this many bytes per read
  int failReadAt = 0;       // 1-based number of the read that fails; 0 none
  int failSeekAt = 0;       // likewise for seek
  bool failAllReads = false;
  bool failSeeksPastData = false;  // a seek beyond the last byte fails
  int reads = 0;
  int seeks = 0;
  bool logCalls = false;
  std::vector<FileCall> calls;

  explicit MemoryFile(Bytes bytes);
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
};

}  // namespace sc5test
