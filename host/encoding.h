// The 8-bit text of a file turned into UTF-8 by a code page, and the width
// of a UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sc5host {

enum class Encoding { Cp437, Cp850, Latin1, Raw };

struct EncodingName {
  Encoding encoding;
  const char* name;
};

// Every code page by its name: "cp437", "cp850", "latin1", "raw".
inline constexpr EncodingName kEncodings[] = {{Encoding::Cp437, "cp437"},
                                              {Encoding::Cp850, "cp850"},
                                              {Encoding::Latin1, "latin1"},
                                              {Encoding::Raw, "raw"}};

// False for a name not in kEncodings.
bool encodingByName(std::string_view name, Encoding& encoding);
void appendUtf8(std::string& out, std::string_view bytes, Encoding encoding);
// The length of the valid UTF-8 sequence `text` begins with (1 for ASCII;
// the shortest forms only, no surrogates, nothing past U+10FFFF), or 0.
size_t utf8SequenceLength(std::string_view text);
// `text` with every byte that is not part of a valid UTF-8 sequence
// replaced by U+FFFD (a name from the file system, say).
std::string validUtf8(std::string_view text);
std::string toUtf8(std::string_view bytes, Encoding encoding);
// The number of characters of a UTF-8 text: the columns it takes where
// each character takes one.
size_t displayWidth(std::string_view utf8);

}  // namespace sc5host
