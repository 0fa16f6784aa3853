// Fuzz target: the module against the reference reader.  The first bytes
// choose a host script (see scriptFromBytes), the rest is the file; the two
// readers' whole event streams must be the same, and any difference stops
// the process with the events around it.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "open_descriptors.h"
#include "reference/driver.h"
#include "sc5filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const sc5ref::Routines module = [] {
    FxRoutine table[FxRtnSlotCount] = {};
    FxGetRtns(table, FxRtnSlotCount);
    return sc5ref::routinesFromTable(table);
  }();
  sc5ref::Script script;
  const size_t control = sc5ref::scriptFromBytes(data, size, script);
  // A grid of many empty cells is legitimate but slow to compare twice.
  script.eventBudget = 20'000;
  // An exact-size copy, so that a read past the file's end is seen.
  const std::vector<uint8_t> file(data + control, data + size);
  const sc5ref::Comparison c = sc5ref::compareReaders(module, file, script);
  if (!c.difference.empty()) {
    std::fprintf(stderr, "module and reference differ (%zu-byte file, host: %s)\n%s", file.size(),
                 script.describe().c_str(), c.difference.c_str());
    std::abort();
  }
  sc5fuzz::checkOpenDescriptors();
  return 0;
}
