// Scripts as text, and scripts chosen by the first bytes of a fuzz input.
#include "reference/script.h"

#include <cstdio>

namespace sc5ref {

namespace {

// Turns a script into one line of text, and raw bytes into a script. The text names the read size
// and then the settings that are switched on. The bytes are cut down by masks and remainders, so
// arbitrary input gives a usable script, and the returned count tells the caller where the
// remaining input begins.
template <typename T>
std::string list(const char* name, const std::vector<T>& values) {
  if (values.empty()) return {};
  std::string out = std::string(" ") + name + "=";
  for (size_t i = 0; i < values.size(); ++i) out += (i == 0 ? "" : ",") + std::to_string(values[i]);
  return out;
}

}  // namespace

std::string Script::describe() const {
  std::string out = "reads of " + std::to_string(readSize);
  out += list("failing-reads", failReads) + list("failing-seeks", failSeeks);
  out += list("reads-failing-from", failReadsFrom) + list("seeks-failing-to", failSeeksTo);
  if (refuseSeeksPastEnd) out += " seeks-past-end-refused";
  if (answerRange) out += " range=" + std::to_string(first) + ".." + std::to_string(last);
  if (breakEvery != 0) out += " break-every=" + std::to_string(breakEvery);
  if (!breakAnswers.empty()) {
    out += " break-answers=";
    for (size_t i = 0; i < breakAnswers.size(); ++i) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%s%04x", i == 0 ? "" : ",", breakAnswers[i]);
      out += hex;
    }
  }
  if (readsAfterLastSheet != 0)
    out += " reads-after-last-sheet=" + std::to_string(readsAfterLastSheet);
  if (pause == Pause::SameBlock) out += " pause=same-block";
  if (pause == Pause::FreshBlock) out += " pause=fresh-block";
  if (sectionAfterPause) out += " section-after-pause";
  if (rawPosition) {
    out += " position=";
    for (uint8_t b : position) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", b);
      out += hex;
    }
  }
  return out;
}

size_t scriptFromBytes(const uint8_t* data, size_t size, Script& s) {
  constexpr size_t kControl = 11;
  if (size < kControl) return size;
  const uint8_t* c = data;
  static constexpr uint32_t kReadSizes[] = {512, 1, 7, 511, 513, 100, 256, 3};
  s.readSize = kReadSizes[c[0] & 7];
  s.refuseSeeksPastEnd = (c[0] & 8) != 0;
  // Failures: two slots, each off, by call number or by offset.
  for (int slot = 0; slot < 2; ++slot) {
    const uint8_t how = static_cast<uint8_t>(c[1] >> (slot * 4));
    const int value = c[2 + slot * 2] | (c[3 + slot * 2] & 0x1F) << 8;
    switch (how & 7) {
      case 1: s.failReads.push_back(1 + value % 64); break;
      case 2: s.failSeeks.push_back(1 + value % 64); break;
      case 3: s.failReadsFrom.push_back(static_cast<uint32_t>(value)); break;
      case 4: s.failSeeksTo.push_back(value); break;
      case 5:  // two seeks in a row: a repositioning and the refill after it
        s.failSeeks.push_back(1 + value % 64);
        s.failSeeks.push_back(2 + value % 64);
        break;
      default: break;
    }
  }
  switch (c[6] & 3) {
    case 0: s.answerRange = false; break;
    case 1:
      s.answerRange = true;
      s.first = c[7];
      s.last = static_cast<uint16_t>(c[7] + c[8]);
      break;
    case 2:  // empty
      s.answerRange = true;
      s.first = static_cast<uint16_t>(c[7] + 1);
      s.last = c[7];
      break;
    default:  // beyond the grid, or reaching past the row's last position
      s.answerRange = true;
      s.first = static_cast<uint16_t>(c[7] * 2);
      s.last = static_cast<uint16_t>(s.first + c[8] * 4);
  }
  s.breakEvery = c[9] & 7;
  s.pause = static_cast<Script::Pause>((c[9] >> 3) % 3);
  s.sectionAfterPause = (c[9] & 0x80) != 0;
  // The host's other answers to a break: one of a few sets, each with
  // values whose low byte is 0 or 1; and at times thousands of reads more
  // after the last sheet.
  static const std::vector<uint16_t> kAnswerSets[] = {{},
                                                      {0x0101},
                                                      {0xFF01, 0x0100},
                                                      {0x0201, 2, 0xFFFF, 0x8000, 1},
                                                      {0x0100, 0x0001},
                                                      {0x7F01, 0x0101, 0x0301, 0xFF00},
                                                      {0xFFFE, 0x8001},
                                                      {0x0101, 0x0101, 1}};
  s.breakAnswers = kAnswerSets[(c[10] >> 4) & 7];
  if ((c[10] & 0xF0) == 0xF0) s.readsAfterLastSheet = 6000;
  size_t used = kControl;
  if ((c[10] & 0x0F) == 1 && size >= kControl + 20) {
    s.rawPosition = true;
    for (int i = 0; i < 20; ++i) s.position[i] = data[kControl + static_cast<size_t>(i)];
    used += 20;
  }
  return used;
}

}  // namespace sc5ref
