// A host script: everything a host decides while a file is read, the same
// for the module and the reference reader.  How its file answers (read
// size, failing calls by number or by offset, seeks past the end refused),
// which columns it asks for, when it takes a break, what it does at a pause
// (nothing; take the position and restore it into the same proc block; or
// into a fresh one that opened the file again), and a raw position record
// put in right after the open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sc5ref {

struct Script {
  uint32_t readSize = 512;     // at most this many bytes a host read delivers
  std::vector<int> failReads;  // by number of the call, from 1
  std::vector<int> failSeeks;
  std::vector<uint32_t> failReadsFrom;  // a read from one of these positions fails
  std::vector<int32_t> failSeeksTo;     // a seek to one of these offsets fails
  bool refuseSeeksPastEnd = false;

  bool answerRange = false;  // register SoQueryRange (else every column)
  uint16_t first = 0;
  uint16_t last = 0xFFFF;

  int breakEvery = 0;  // answer 1 to every Nth SoBreak(4); 0 never
  // What the host answers to every other break of any kind, in turn (the
  // list starts again when it runs out); empty: 0.  A host may answer any
  // 16-bit value: only 1 after a cell ends the call, so 0x0101 or 0xFF01
  // must read on.
  std::vector<uint16_t> breakAnswers;
  enum class Pause : uint8_t { None, SameBlock, FreshBlock };
  Pause pause = Pause::None;       // at every return of FxStreamRead
  bool sectionAfterPause = false;  // announce the section again after restoring

  // How many more FxStreamRead calls the host makes once the last sheet has
  // ended and one more read changed nothing: each reads a record header
  // past the end of the file, so a few thousand take the reading more than
  // 16384 bytes past it.
  int readsAfterLastSheet = 0;

  bool rawPosition = false;  // put `position` in with FxSetData after the open
  uint8_t position[20] = {};

  // A read stops once this many events have been seen (a grid of millions of
  // empty cells is legitimate but too slow to compare).
  size_t eventBudget = 100'000;

  std::string describe() const;
};

// The first bytes of a fuzz input choose a script; returns how many were used.
size_t scriptFromBytes(const uint8_t* data, size_t size, Script& script);

}  // namespace sc5ref
