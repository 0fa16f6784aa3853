// HostFiles for the module: a file read through a large buffer (so that the
// module's one seek and one read per 512 bytes cost a copy, not a system
// call), and bytes held in memory (standard input, spooled, since the
// module seeks).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sc5filter.h"

namespace sc5host {

struct InputFile {
  HostFile host;  // first: the module's HostFile* is this object
  int fd = -1;
  std::vector<uint8_t> bytes;  // a buffer of the file, or the whole input in memory
  uint64_t bufferOffset = 0;   // file offset of bytes[0]
  uint64_t bufferFill = 0;
  uint64_t size = 0;
  uint64_t position = 0;
  bool inMemory = false;
  bool failed = false;  // a system read failed
  std::string failure;

  InputFile();
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
};

// Opens `path` ("-" for standard input).  Returns null with `error` set.
std::unique_ptr<InputFile> openInput(const std::string& path, std::string& error);
// An input over bytes already in memory.
std::unique_ptr<InputFile> memoryInput(std::vector<uint8_t> bytes);

}  // namespace sc5host
