// The differential corpus's host scripts for a file, deterministic.
#include "reference/corpus.h"

#include <algorithm>
#include <set>

#include "reference/driver.h"

namespace sc5ref {

std::vector<Script> corpusScripts(const std::vector<uint8_t>& file) {
  std::vector<Script> scripts;
  const Script plain;
  scripts.push_back(plain);

  // The host calls of a plain reading, to fail each in turn.
  int reads = 0, seeks = 0;
  std::set<int64_t> readsFrom, seeksTo;
  for (const Event& e : runScript(referenceReader(), file, plain)) {
    if (e.kind == Event::HostRead) ++reads, readsFrom.insert(e.d);
    if (e.kind == Event::HostSeek) ++seeks, seeksTo.insert(e.b);
  }
  auto spread = [](int count, int most) {
    std::vector<int> picks;
    const int step = std::max(1, count / most);
    for (int n = 1; n <= count; n += step) picks.push_back(n);
    return picks;
  };
  for (int n : spread(reads, 16)) {
    Script s;
    s.failReads = {n};
    scripts.push_back(s);
  }
  for (int n : spread(seeks, 16)) {
    Script s;
    s.failSeeks = {n};
    scripts.push_back(s);
    s.failSeeks = {n, n + 1};
    scripts.push_back(s);
  }
  int picked = 0;
  for (int64_t at : readsFrom) {
    if (picked++ == 12) break;
    Script s;
    s.failReadsFrom = {static_cast<uint32_t>(at)};
    scripts.push_back(s);
  }
  picked = 0;
  for (int64_t at : seeksTo) {
    if (picked++ == 12) break;
    Script s;
    s.failSeeksTo = {static_cast<int32_t>(at)};
    scripts.push_back(s);
  }

  for (uint32_t size : {1u, 7u, 511u, 513u}) {
    Script s;
    s.readSize = size;
    scripts.push_back(s);
  }
  for (Script::Pause pause : {Script::Pause::SameBlock, Script::Pause::FreshBlock}) {
    Script s;
    s.breakEvery = 1;
    s.pause = pause;
    scripts.push_back(s);
    s.sectionAfterPause = true;
    s.breakEvery = 3;
    scripts.push_back(s);
  }
  {
    Script s;
    s.refuseSeeksPastEnd = true;
    scripts.push_back(s);
    s.readSize = 7;
    s.breakEvery = 1;
    s.pause = Script::Pause::FreshBlock;
    scripts.push_back(s);
  }
  // Hosts that answer a break with other values than 0 and 1: only a 1
  // after a cell ends the call, whatever the high byte says; the answers
  // after a sheet's end count for nothing.
  {
    Script s;
    s.breakAnswers = {0x0101};
    scripts.push_back(s);
    s.breakAnswers = {0xFF01, 0x0100, 0x8001, 0x0201, 1, 0xFFFF};
    s.pause = Script::Pause::FreshBlock;
    scripts.push_back(s);
  }
  // A host that goes on reading after the last sheet: each call reads a
  // record header past the end of the file, until the reading stands more
  // than 16384 bytes past it.
  {
    Script s;
    s.readsAfterLastSheet = 6000;
    scripts.push_back(s);
  }
  struct Range {
    uint16_t first, last;
  };
  for (Range range :
       {Range{0, 0}, Range{1, 3}, Range{2, 0xFFFF}, Range{5, 4}, Range{300, 400}, Range{0, 256}}) {
    Script s;
    s.answerRange = true;
    s.first = range.first;
    s.last = range.last;
    scripts.push_back(s);
  }
  // A position restored just below 2^31 with seeks past the end refused:
  // the window there is filled from where the host stands, and its end
  // wraps past 2^31 - 1, where no offset counts as inside it.
  for (uint32_t resume : {0x7FFFFE00u, 0x7FFFFF00u}) {
    Script s;
    s.refuseSeeksPastEnd = true;
    s.rawPosition = true;
    for (int i = 0; i < 4; ++i) s.position[i] = static_cast<uint8_t>(resume >> (8 * i));
    scripts.push_back(s);
  }
  // The walk restored into the last two rows of sheet 0, read from the
  // sheet's first record (the first directory entry, where the file has
  // one): the end of row 32767, after which no row follows, without
  // walking there.
  {
    uint32_t sheetStart = 0;
    for (size_t i = 0; i < 4 && 20 + i < file.size(); ++i)
      sheetStart |= static_cast<uint32_t>(file[20 + i]) << (8 * i);
    for (uint16_t row : {uint16_t{32766}, uint16_t{32767}}) {
      Script s;
      s.rawPosition = true;
      for (int i = 0; i < 4; ++i) s.position[i] = static_cast<uint8_t>(sheetStart >> (8 * i));
      s.position[6] = static_cast<uint8_t>(row & 0xFF);
      s.position[7] = static_cast<uint8_t>(row >> 8);
      s.position[10] = s.position[11] = 0xFF;  // recordRow -1: no RowRecord read yet
      scripts.push_back(s);
      s.breakEvery = 1;
      s.pause = Script::Pause::FreshBlock;
      scripts.push_back(s);
    }
    // A restored position whose implied column runs ahead of the walk, as
    // a record a host keeps may say: recordRow 5, recordColumn 200, the
    // walk at row 0, column 0, asking for columns 0 to 256.  An implied
    // cell read before any RowRecord counts as one of row 5, at column 200
    // and up.
    Script s;
    s.rawPosition = true;
    for (int i = 0; i < 4; ++i) s.position[i] = static_cast<uint8_t>(sheetStart >> (8 * i));
    s.position[10] = 5;
    s.position[16] = 200;
    s.answerRange = true;
    s.first = 0;
    s.last = 256;
    scripts.push_back(s);
    s.breakEvery = 7;
    s.pause = Script::Pause::SameBlock;
    scripts.push_back(s);
  }
  {
    Script s;
    s.answerRange = true;
    s.first = 1;
    s.last = 2;
    s.readSize = 511;
    s.breakEvery = 2;
    s.pause = Script::Pause::FreshBlock;
    s.failSeeks = {3};
    scripts.push_back(s);
  }
  return scripts;
}

}  // namespace sc5ref
