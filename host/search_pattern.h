// A regular expression (PCRE2, UTF-8, invalid UTF-8 matched as no
// character) whose every match is bounded in the work it may take, so that
// a pattern that backtracks without end cannot hang whoever searches: the
// view's find and sc5view grep compile their patterns with it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sc5host {

class SearchPattern {
 public:
  struct Flags {
    bool caseless = false;
    bool unicodeClasses = false;  // \w, \d, \b and the like over all of Unicode
    bool jit = false;             // compiled to machine code where it can be
  };
  // Nothing, with `message` (PCRE2's words) and `offset` (where it stopped
  // reading) set, for a pattern that does not compile.
  static std::optional<SearchPattern> make(std::string_view source, const Flags& flags,
                                           std::string& message, size_t& offset);
  struct Compiled;

 private:
  friend class PatternMatch;
  std::shared_ptr<const Compiled> compiled_;
};

// One thread's matching of a pattern: the pattern with match data of its
// own.
class PatternMatch {
 public:
  explicit PatternMatch(const SearchPattern& pattern);
  ~PatternMatch();
  PatternMatch(const PatternMatch&) = delete;
  PatternMatch& operator=(const PatternMatch&) = delete;

  // False where the match data could not be made (no memory).
  bool ready() const { return data_ != nullptr && context_ != nullptr; }

  // OverLimit: the match reached its bound, so whether the text matches is
  // not known; Failed: PCRE2 failed otherwise.
  enum class Result { Match, NoMatch, OverLimit, Failed };
  // The first match in `text` at or after `from`; its bytes [begin, end).
  Result find(std::string_view text, size_t from, size_t& begin, size_t& end);

 private:
  std::shared_ptr<const SearchPattern::Compiled> compiled_;
  void* data_ = nullptr;     // pcre2_match_data
  void* context_ = nullptr;  // pcre2_match_context
};

}  // namespace sc5host
