// HostFiles for the module: a file read through a large buffer (so that the
// module's one seek and one read per 512 bytes cost a copy, not a system
// call), and bytes already in memory.  An opened input that does not begin
// with the SuperCalc 5 signature is refused at once, whatever it is: "not a
// SuperCalc 5 file".  Inputs that cannot seek (pipes, terminals, devices)
// are then copied into an unlinked temporary file.  Nothing larger than
// 2^31 - 1 bytes, the reach of the format's offsets, is taken: "too large
// for a SuperCalc 5 file".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "failure.h"
#include "sc5filter.h"

namespace sc5host {

struct InputFile {
  HostFile host;  // first: the module's HostFile* is this object
  int fd = -1;
  std::vector<uint8_t> bytes;  // a buffer of the file, or the whole input in memory
  uint64_t origin = 0;         // descriptor offset of the input's first byte
  uint64_t bufferOffset = 0;   // input offset of bytes[0]
  uint64_t bufferFill = 0;
  uint64_t size = 0;
  uint64_t position = 0;
  bool inMemory = false;
  bool failed = false;       // a system read failed
  bool readPastEnd = false;  // a read asked for bytes at or past the end
  Failure failure;           // the read's failure: a system error, "read error: ..."
  // Reads up to `size` bytes at input offset `at` into `into` in place of
  // the descriptor (an input that is not a local file): the count, fewer
  // only at the end, or -1 with `failure` set.
  std::function<int64_t(uint64_t at, uint8_t* into, size_t size, Failure& failure)> readAt;

  InputFile();
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
};

// Opens `path` ("-" for standard input), in flat memory whatever it is.
// Returns null with `error` set: a system error with its errno (a
// directory is EISDIR), or a file too large.
std::unique_ptr<InputFile> openInput(const std::string& path, Failure& error);
// An input of `size` bytes read through `readAt`, a buffer at a time.
std::unique_ptr<InputFile> streamInput(
    uint64_t size, std::function<int64_t(uint64_t, uint8_t*, size_t, Failure&)> readAt,
    Failure& error);
// An input over bytes already in memory.
std::unique_ptr<InputFile> memoryInput(std::vector<uint8_t> bytes);
// A second input over the same file as `input`, with a buffer and a
// position of its own, for a reader beside the first; null for an input in
// memory or one read through `readAt` (its reads go one way), or with
// `error` when the descriptor cannot be duplicated.
// Its buffer holds `bufferSize` bytes (0: 256 KiB, a quarter of a first's).
std::unique_ptr<InputFile> sameInput(const InputFile& input, Failure& error, size_t bufferSize = 0);

}  // namespace sc5host
