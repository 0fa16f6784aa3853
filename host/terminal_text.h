// Text made safe for a terminal: names and cell texts reach a terminal
// only through these, so that no byte of a file (or of a file's name) can
// be taken by the terminal as a control.  Each byte that may not go raw is
// written \xHH instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sc5host {

// The length of the printable character `text` begins with (a valid UTF-8
// sequence that is no control), or 0 when its first byte may not reach a
// terminal raw: a C0 control, DEL, a C1 control (U+0080 to U+009F, or the
// byte 0x80 to 0x9F on its own), or a byte of no valid UTF-8 sequence.
// 0 for an empty text.
size_t printableLength(std::string_view text);

// Appends `text`, each byte that may not go raw written as \x and two
// lower-case hex digits (ESC as \x1b).
void appendTerminalSafe(std::string& out, std::string_view text);
std::string terminalSafe(std::string_view text);

}  // namespace sc5host
