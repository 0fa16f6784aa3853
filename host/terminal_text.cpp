// The one rule for what reaches a terminal raw, on the UTF-8 sequences of
// the text: the shortest forms only, no surrogates, nothing past U+10FFFF.
#include "terminal_text.h"

#include <cstdint>

namespace sc5host {

size_t printableLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<uint8_t>(text[0]);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  // The length a sequence with this lead byte has, and its smallest and
  // largest second byte.
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    if (lead == 0xC2) low = 0xA0;  // U+0080 to U+009F are the C1 controls
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;  // a continuation byte or a lead byte no sequence has
  }
  if (text.size() < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<uint8_t>(text[k]);
    if (k == 1 ? byte < low || byte > high : byte < 0x80 || byte > 0xBF) return 0;
  }
  return length;
}

void appendTerminalSafe(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  while (!text.empty()) {
    // Printable ASCII, the common case, in runs.
    size_t run = 0;
    while (run < text.size() && static_cast<uint8_t>(text[run]) >= 0x20 &&
           static_cast<uint8_t>(text[run]) < 0x7F)
      ++run;
    if (run > 0) {
      out.append(text.substr(0, run));
      text.remove_prefix(run);
      continue;
    }
    if (const size_t length = printableLength(text); length > 0) {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    const auto byte = static_cast<uint8_t>(text[0]);
    const char escape[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    out.append(escape, sizeof escape);
    text.remove_prefix(1);
  }
}

std::string terminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendTerminalSafe(out, text);
  return out;
}

}  // namespace sc5host
