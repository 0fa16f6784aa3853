// Runs a reader (the module or the reference, through the same routine
// table) over a file as a host script says, recording every event, and
// compares the two readers' event streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reference/events.h"
#include "reference/routines.h"
#include "reference/script.h"

namespace sc5ref {

std::vector<Event> runScript(const Routines& reader, const std::vector<uint8_t>& file,
                             const Script& script);

struct Comparison {
  std::vector<Event> module;
  std::vector<Event> reference;
  std::string difference;  // empty when the streams are equal
};

Comparison compareReaders(const Routines& module, const std::vector<uint8_t>& file,
                          const Script& script);

}  // namespace sc5ref
