// Fuzz target: arbitrary 20-byte position records restored into an opened
// valid file, under an arbitrary host behaviour (the eight bytes after the
// record).  Every read must return, within the file's bound.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_host.h"
#include "open_descriptors.h"
#include "sc5build/generator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> file = sc5build::generateFile(11);
  if (size < 20) return 0;
  sc5fuzz::Behaviour behaviour;
  sc5fuzz::chooseBehaviour(data + 20, size - 20, behaviour);
  behaviour.rawPosition = true;
  behaviour.restore = sc5fuzz::Behaviour::Restore::None;
  std::memcpy(behaviour.position, data, 20);
  sc5fuzz::readFile(file, behaviour);
  sc5fuzz::checkOpenDescriptors();
  return 0;
}
