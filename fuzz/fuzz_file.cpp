// Fuzz target: arbitrary files under an arbitrary host behaviour.  The
// first eight bytes choose the behaviour (see chooseBehaviour), the rest is
// the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_host.h"
#include "open_descriptors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sc5fuzz::Behaviour behaviour;
  const size_t control = sc5fuzz::chooseBehaviour(data, size, behaviour);
  // An exact-size copy, so that a read past the file's end is seen.
  const std::vector<uint8_t> file(data + control, data + size);
  sc5fuzz::readFile(file, behaviour);
  sc5fuzz::checkDifferentials(file, behaviour);
  sc5fuzz::checkOpenDescriptors();
  return 0;
}
