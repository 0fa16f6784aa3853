// An in-memory HostFile for tests, fuzzing and benchmarks: reads of at most
// a chosen size, a plan of failing calls, and counts (and, when asked, a log)
// of its calls, including any that break what the module promises a host.
#pragma once

#include <cstdint>
#include <vector>

#include "sc5filter.h"

namespace sc5test {

struct FileCall {
  char what;        // 'r' read, 's' seek
  uint32_t offset;  // position before a read; target of a seek
  uint32_t count;   // bytes delivered by a read
  bool operator==(const FileCall&) const = default;
};

struct MemoryFile {
  HostFile host;  // first, so the module's HostFile* is this object
  std::vector<uint8_t> data;
  uint32_t position = 0;
  uint32_t readSize = 512;  // at most this many bytes per read

  // The failure plan.  A failed seek leaves the position where it was.
  int failReadAt = 0;  // 1-based number of the read that fails; 0 none
  int failSeekAt = 0;  // likewise for seek; negative offsets always fail
  bool failAllReads = false;
  bool failSeeksPastData = false;  // a seek beyond the last byte fails
  std::vector<int> failReadCalls;  // more failing reads and seeks, by number
  std::vector<int> failSeekCalls;
  std::vector<uint32_t> failReadsFrom;  // a read from one of these positions fails
  std::vector<int32_t> failSeeksTo;     // a seek to one of these offsets fails

  int reads = 0;
  int seeks = 0;
  int failedSeeks = 0;
  bool otherSize = false;    // the module always reads 512 bytes
  bool otherOrigin = false;  // and always seeks from the start
  bool logCalls = false;
  std::vector<FileCall> calls;

  explicit MemoryFile(std::vector<uint8_t> bytes);
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
};

}  // namespace sc5test
