// grep's pattern as a search pattern (compiled to machine code where it
// can be, \w and the like over all of Unicode), bounded in the work of
// one match as the view's find is.
#include "grep_matcher.h"

#include <cctype>

namespace sc5view {

namespace {

// A fixed text as a pattern that matches it byte for byte: every byte
// other than a letter, a digit or one of UTF-8's own bytes escaped.
std::string literal(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && std::isalnum(byte) == 0) {
      if (byte < 0x20 || byte == 0x7F) {
        static const char kHex[] = "0123456789abcdef";
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
        continue;
      }
      out += '\\';
    }
    out += c;
  }
  return out;
}

}  // namespace

std::optional<GrepPattern> GrepPattern::make(const std::string& pattern,
                                             const PatternOptions& options, std::string& error) {
  std::string source = options.fixed ? literal(pattern) : pattern;
  // A word is a match with no word character next to it on either side;
  // the lookarounds let the search go on to a later match that is one.
  if (options.word) source = "(?<!\\w)(?:" + source + ")(?!\\w)";
  std::string message;
  size_t at = 0;
  std::optional<sc5host::SearchPattern> compiled =
      sc5host::SearchPattern::make(source, {options.ignoreCase, true, true}, message, at);
  if (!compiled) {
    error = "not a regular expression: " + message;
    return std::nullopt;
  }
  return GrepPattern(std::move(*compiled));
}

GrepMatcher::Result GrepMatcher::find(std::string_view text, size_t from, size_t& begin,
                                      size_t& end) {
  switch (match_.find(text, from, begin, end)) {
    case sc5host::PatternMatch::Result::Match: return Result::Match;
    case sc5host::PatternMatch::Result::NoMatch: return Result::NoMatch;
    default: return Result::OverLimit;
  }
}

}  // namespace sc5view
