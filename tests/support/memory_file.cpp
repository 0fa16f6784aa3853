// The read and seek entries of the in-memory host file.
#include "support/memory_file.h"

#include <algorithm>
#include <cstring>

namespace sc5test {

namespace {

MemoryFile& self(HostFile* file) { return *reinterpret_cast<MemoryFile*>(file); }

int32_t memoryRead(HostFile* file, void* buffer, uint32_t size, uint32_t* count) {
  MemoryFile& f = self(file);
  ++f.reads;
  f.otherSize |= size != 512;
  if (f.failAllReads || f.reads == f.failReadAt) {
    *count = 0;
    if (f.logCalls) f.calls.push_back({'r', f.position, 0});
    return 1;
  }
  const size_t available = f.position < f.data.size() ? f.data.size() - f.position : 0;
  const auto n = static_cast<uint32_t>(std::min<size_t>({available, size, f.readSize}));
  if (n > 0) std::memcpy(buffer, f.data.data() + f.position, n);
  if (f.logCalls) f.calls.push_back({'r', f.position, n});
  f.position += n;
  *count = n;
  return 0;
}

int32_t memorySeek(HostFile* file, uint32_t origin, int32_t offset) {
  MemoryFile& f = self(file);
  ++f.seeks;
  f.otherOrigin |= origin != 0;
  if (f.logCalls) f.calls.push_back({'s', static_cast<uint32_t>(offset), 0});
  const bool fails = f.seeks == f.failSeekAt || offset < 0 ||
                     (f.failSeeksPastData && static_cast<size_t>(offset) > f.data.size());
  if (fails) {
    ++f.failedSeeks;
    return 1;
  }
  f.position = static_cast<uint32_t>(offset);
  return 0;
}

}  // namespace

MemoryFile::MemoryFile(std::vector<uint8_t> bytes)
    : host{nullptr, &memoryRead, nullptr, &memorySeek}, data(std::move(bytes)) {}

}  // namespace sc5test
