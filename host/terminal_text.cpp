// The one rule for what reaches a terminal raw, on the UTF-8 sequences of
// the text: the shortest forms only, no surrogates, nothing past U+10FFFF.
#include "terminal_text.h"

#include <cstdint>

#include "encoding.h"

namespace sc5host {

size_t printableLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<uint8_t>(text[0]);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
  if (lead == 0xC2 && text.size() > 1 && static_cast<uint8_t>(text[1]) < 0xA0) return 0;
  return utf8SequenceLength(text);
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
