// SHA-256 of a file's bytes, for a description that names a file by its
// content; the standard library only, so that every program built on the
// host library links nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host_file.h"

namespace sc5host {

class Sha256 {
 public:
  Sha256();
  void add(const void* bytes, size_t size);
  // The digest in lower-case hex; the object is used up.
  std::string hex();

 private:
  void block(const uint8_t* bytes);
  uint32_t state_[8];
  uint8_t buffer_[64];
  size_t buffered_ = 0;
  uint64_t length_ = 0;
};

// The digest of the whole input, read beside whatever reads it (by offset,
// not moving it); empty when a read fails.
std::string sha256Of(const InputFile& input);

}  // namespace sc5host
