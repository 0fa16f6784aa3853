// The read and seek entries of the in-memory host file.
#include "support/memory_file.h"

#include <algorithm>
#include <cstring>

namespace sc5test {

namespace {

// Serves the host's read and seek calls from a byte vector, finding the MemoryFile from the
// HostFile pointer it is handed. Both entries count the call first, then consult the failure plan,
// and only a call that succeeds moves the position. A return of 0 is success and 1 is failure.
MemoryFile& self(HostFile* file) { return *reinterpret_cast<MemoryFile*>(file); }

template <typename T>
bool listed(const std::vector<T>& list, T value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The lists are nearly always empty (a benchmark reads through this file).
bool readListed(const MemoryFile& f) {
  if (f.failReadCalls.empty() && f.failReadsFrom.empty()) [[likely]]
    return false;
  return listed(f.failReadCalls, f.reads) || listed(f.failReadsFrom, f.position);
}

bool seekListed(const MemoryFile& f, int32_t offset) {
  if (f.failSeekCalls.empty() && f.failSeeksTo.empty()) [[likely]]
    return false;
  return listed(f.failSeekCalls, f.seeks) || listed(f.failSeeksTo, offset);
}

int32_t memoryRead(HostFile* file, void* buffer, uint32_t size, uint32_t* count) {
  MemoryFile& f = self(file);
  // Counted before the plan is consulted, so the first read is number 1 and a failReadAt of 0
  // matches none.
  ++f.reads;
  f.otherSize |= size != 512;
  if (f.failAllReads || f.reads == f.failReadAt || readListed(f)) {
    *count = 0;
    if (f.logCalls) f.calls.push_back({'r', f.position, 0});
    return 1;
  }
  // A seek may leave the position past the data; the test keeps the unsigned subtraction from
  // wrapping, and such a read succeeds with 0 bytes. With 600 bytes, position 598 and readSize 7,
  // it delivers 2.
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
  // The negative test comes before the cast to size_t, which would turn -1 into a huge offset. An
  // offset equal to the data size is not past the data.
  const bool fails = f.seeks == f.failSeekAt || offset < 0 ||
                     (f.failSeeksPastData && static_cast<size_t>(offset) > f.data.size()) ||
                     seekListed(f, offset);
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
