// The pattern grep looks for in a cell's text: a regular expression
// (PCRE2, bounded in the work one match may take, as the view's find is)
// or with -F a fixed text, regardless of case with -i, and with -w only
// where it stands as a whole word.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "search_pattern.h"

namespace sc5view {

struct PatternOptions {
  bool ignoreCase = false;  // -i
  bool fixed = false;       // -F
  bool word = false;        // -w
};

class GrepPattern {
 public:
  // Nothing, with `error` set, for a pattern that does not compile.
  static std::optional<GrepPattern> make(const std::string& pattern, const PatternOptions& options,
                                         std::string& error);

 private:
  friend class GrepMatcher;
  explicit GrepPattern(sc5host::SearchPattern pattern) : pattern_(std::move(pattern)) {}
  sc5host::SearchPattern pattern_;
};

// One thread's matching: the pattern with match data of its own.
class GrepMatcher {
 public:
  explicit GrepMatcher(const GrepPattern& pattern) : match_(pattern.pattern_) {}

  enum class Result { Match, NoMatch, OverLimit };
  // The first match in `text` at or after `from`; its bytes [begin, end).
  Result find(std::string_view text, size_t from, size_t& begin, size_t& end);
  Result matches(std::string_view text) {
    size_t begin = 0, end = 0;
    return find(text, 0, begin, end);
  }

 private:
  sc5host::PatternMatch match_;
};

}  // namespace sc5view
