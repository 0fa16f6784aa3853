// Compiling grep's pattern with PCRE2 (JIT where it is built in) and
// matching it with the find's limits on the work of one match.
#include "grep_matcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>

namespace sc5view {

namespace {

// A match that takes more steps than this fails: a pattern that
// backtracks without end cannot hang the search.  The same bounds as the
// view's find.
constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 10'000;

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

struct GrepPattern::Compiled {
  pcre2_code* code = nullptr;
  bool jit = false;
  ~Compiled() { pcre2_code_free(code); }
};

std::optional<GrepPattern> GrepPattern::make(const std::string& pattern,
                                             const PatternOptions& options, std::string& error) {
  std::string source = options.fixed ? literal(pattern) : pattern;
  // A word is a match with no word character next to it on either side;
  // the lookarounds let the search go on to a later match that is one.
  if (options.word) source = "(?<!\\w)(?:" + source + ")(?!\\w)";
  uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  if (options.ignoreCase) flags |= PCRE2_CASELESS;
  auto compiled = std::make_shared<Compiled>();
  int code = 0;
  PCRE2_SIZE at = 0;
  compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), flags,
                                 &code, &at, nullptr);
  if (compiled->code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(code, message, sizeof message);
    error = "not a regular expression: " + std::string(reinterpret_cast<const char*>(message));
    return std::nullopt;
  }
  compiled->jit = pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE) == 0;
  GrepPattern made;
  made.compiled_ = std::move(compiled);
  return made;
}

GrepMatcher::GrepMatcher(const GrepPattern& pattern) : compiled_(pattern.compiled_) {
  data_ = pcre2_match_data_create_from_pattern(compiled_->code, nullptr);
  auto* context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(context, kMatchLimit);
  pcre2_set_depth_limit(context, kDepthLimit);
  context_ = context;
}

GrepMatcher::~GrepMatcher() {
  pcre2_match_data_free(static_cast<pcre2_match_data*>(data_));
  pcre2_match_context_free(static_cast<pcre2_match_context*>(context_));
}

GrepMatcher::Result GrepMatcher::find(std::string_view text, size_t from, size_t& begin,
                                      size_t& end) {
  auto* data = static_cast<pcre2_match_data*>(data_);
  const int found =
      pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0,
                  data, static_cast<pcre2_match_context*>(context_));
  if (found == PCRE2_ERROR_NOMATCH) return Result::NoMatch;
  if (found < 0) return Result::OverLimit;
  const PCRE2_SIZE* spans = pcre2_get_ovector_pointer(data);
  begin = spans[0];
  end = spans[1];
  return Result::Match;
}

}  // namespace sc5view
