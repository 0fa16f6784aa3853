// The pattern grep looks for in a cell's text: a regular expression
// (PCRE2, bounded in the work one match may take, as the view's find is)
// or with -F a fixed text, regardless of case with -i, and with -w only
// where it stands as a whole word.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
  struct Compiled;

 private:
  friend class GrepMatcher;
  std::shared_ptr<Compiled> compiled_;
};

// One thread's matching: the pattern with match data of its own.
class GrepMatcher {
 public:
  explicit GrepMatcher(const GrepPattern& pattern);
  ~GrepMatcher();
  GrepMatcher(const GrepMatcher&) = delete;
  GrepMatcher& operator=(const GrepMatcher&) = delete;

  enum class Result { Match, NoMatch, OverLimit };
  // The first match in `text` at or after `from`; its bytes [begin, end).
  Result find(std::string_view text, size_t from, size_t& begin, size_t& end);
  Result matches(std::string_view text) {
    size_t begin = 0, end = 0;
    return find(text, 0, begin, end);
  }

 private:
  std::shared_ptr<GrepPattern::Compiled> compiled_;
  void* data_ = nullptr;     // pcre2_match_data
  void* context_ = nullptr;  // pcre2_match_context
};

}  // namespace sc5view
