// A text in markup (XML, HTML): the markup characters as references, and
// each other byte a format marks replaced as that format writes it, the
// runs of bytes between appended whole.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace sc5convert {

// Appends `text` to `out`.  `marked` flags the bytes to look at: '&', '<'
// and '>' become references; any other marked byte at `i` stays as it
// stands where `keeps(text, i)`, else `replace(out, byte)` appends what
// the format writes for it.
template <class Keeps, class Replace>
void appendEscapedText(std::string& out, std::string_view text, const std::array<bool, 256>& marked,
                       Keeps keeps, Replace replace) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!marked[byte]) continue;
    const bool markup = byte == '&' || byte == '<' || byte == '>';
    if (!markup && keeps(text, i)) continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (byte) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: replace(out, byte);
    }
  }
  out.append(text.substr(run));
}

}  // namespace sc5convert
