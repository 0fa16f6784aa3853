// The fuzzing host: drives the module through a whole file as a host may
// (column ranges, break answers, pauses restored into the same or a fresh
// proc block, short reads, failing reads and seeks), checks every output
// call against what the interface promises, and bounds the work a file
// may cause.  Any broken promise stops the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sc5fuzz {

struct Behaviour {
  enum class Range : uint8_t { Unregistered, Chosen, Empty, BeyondGrid };
  Range range = Range::Unregistered;
  uint16_t first = 0;
  uint16_t last = 0xFFFF;
  uint8_t breakEvery = 0;  // answer 1 to every Nth SoBreak(4); 0 never
  enum class Restore : uint8_t { None, SameBlock, FreshBlock };
  Restore restore = Restore::None;
  uint32_t readSize = 512;
  int failReadAt = 0;        // 1-based read of the host file that fails
  int failSeekAt = 0;        // likewise for its seeks
  bool rawPosition = false;  // the first 20 bytes of `position` replace the record after open
  uint8_t position[20] = {};
};

struct Outcome {
  uint64_t digest = 0;  // of every output call and its arguments, in order
  uint64_t outputCalls = 0;
  bool finished = false;               // reached the end kind 2 within the budget
  bool rowAttributesAtPauses = false;  // a pause found row attributes set
  bool seekFailed = false;             // the host file could not be positioned once (a
                                       // negative offset): what is read then depends on
                                       // where the host file stood
};

// The first bytes of a fuzz input choose the behaviour; returns how many.
size_t chooseBehaviour(const uint8_t* data, size_t size, Behaviour& behaviour);

// Reads every sheet of `file` to the end as `behaviour` says.
Outcome readFile(const std::vector<uint8_t>& file, const Behaviour& behaviour);

// The differential checks that hold by design for this file: short reads
// and pauses (restored into the same block, and into a fresh one when no
// pause met row attributes) deliver what one uninterrupted read delivers.
void checkDifferentials(const std::vector<uint8_t>& file, const Behaviour& behaviour);

}  // namespace sc5fuzz
