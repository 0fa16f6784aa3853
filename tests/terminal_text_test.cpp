// Text made safe for a terminal: printable UTF-8 as it is, every control
// (C0, DEL, C1 in either form) and every byte of no valid UTF-8 sequence
// written \xHH.
#include "terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row gives an input and the exact text expected. A doubled backslash in `shown` is one
// backslash of output, so "\\x1b" is four visible characters, while "\xc2\xa0" is two raw bytes
// passed through.
TEST(terminal_text, controls_and_bad_bytes_are_written_escaped) {
  struct Case {
    const char* what;
    // A view carries its own length, so the row with a NUL can hold 9 bytes; made from the bare
    // literal it would end after 7.
    std::string_view text;
    const char* shown;
  };
  // Bad input is escaped byte by byte: of "\xe2\x82x" both bytes of the broken sequence are
  // escaped and the x is kept.
  const Case cases[] = {
      {"plain", "budget 1987.sc5", "budget 1987.sc5"},
      {"a title and a clear-screen", "\x1b]0;OWNED\x07\x1b[2J.sc5",
       "\\x1b]0;OWNED\\x07\\x1b[2J.sc5"},
      {"tab, line feed, carriage return and NUL", std::string_view("a\tb\nc\rd\0e", 9),
       "a\\x09b\\x0ac\\x0dd\\x00e"},
      {"DEL", "a\x7f", "a\\x7f"},
      {"a one-byte CSI",
       "a\x9b"
       "2J",
       "a\\x9b2J"},
      {"C1 controls as UTF-8", "\xc2\x80\xc2\x9b\xc2\x9f", "\\xc2\\x80\\xc2\\x9b\\xc2\\x9f"},
      {"the first character past C1 as it is", "\xc2\xa0", "\xc2\xa0"},
      {"letters, signs and emoji as they are", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"Latin-1 bytes, no UTF-8", "caf\xe9 \xff", "caf\\xe9 \\xff"},
      {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"a sequence cut short, then ASCII", "\xe2\x82x", "\\xe2\\x82x"},
      {"a lone continuation byte", "a\x80", "a\\x80"},
      {"a backslash as it is", "a\\x1b", "a\\x1b"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sc5host::terminalSafe(c.text), c.shown);
  }
}

// The result counts the bytes of the first character, so the "!" after the three-byte euro sign
// adds nothing.
TEST(terminal_text, printable_length_is_that_of_one_character) {
  EXPECT_EQ(sc5host::printableLength("ab"), 1u);
  EXPECT_EQ(sc5host::printableLength("\xe2\x82\xac!"), 3u);
  EXPECT_EQ(sc5host::printableLength("\xf0\x9f\x98\x80"), 4u);
  // Zero stands for a well-formed control (U+009B), a sequence without its last byte, and empty
  // input.
  EXPECT_EQ(sc5host::printableLength("\xc2\x9b"), 0u);
  EXPECT_EQ(sc5host::printableLength("\xf0\x9f\x98"), 0u);
  EXPECT_EQ(sc5host::printableLength(""), 0u);
}

}  // namespace
