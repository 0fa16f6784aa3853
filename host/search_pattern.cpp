// Compiling and matching with PCRE2 within the bounds on one match's work.
#include "search_pattern.h"

// Must stand before the include: pcre2.h takes its unsuffixed names from it, here the 8-bit ones,
// so lengths and offsets count bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace sc5host {

namespace {

// A match that takes more steps than this, or backtracks deeper, fails.
constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 10'000;

}  // namespace

// Shared by the pattern and each PatternMatch made from it, so the code outlives whichever goes
// first; freeing null after a failed compile does nothing.
struct SearchPattern::Compiled {
  pcre2_code* code = nullptr;
  ~Compiled() { pcre2_code_free(code); }
};

std::optional<SearchPattern> SearchPattern::make(std::string_view source, const Flags& flags,
                                                 std::string& message, size_t& offset) {
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (flags.caseless) options |= PCRE2_CASELESS;
  if (flags.unicodeClasses) options |= PCRE2_UCP;
  auto compiled = std::make_shared<Compiled>();
  int code = 0;
  PCRE2_SIZE at = 0;
  compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                                 options, &code, &at, nullptr);
  if (compiled->code == nullptr) {
    PCRE2_UCHAR words[256];
    pcre2_get_error_message(code, words, sizeof words);
    message = reinterpret_cast<const char*>(words);
    offset = at;
    return std::nullopt;
  }
  // The result can be ignored: without machine code pcre2_match falls back to interpreting.
  if (flags.jit) pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);
  SearchPattern made;
  made.compiled_ = std::move(compiled);
  return made;
}

PatternMatch::PatternMatch(const SearchPattern& pattern) : compiled_(pattern.compiled_) {
  data_ = pcre2_match_data_create_from_pattern(compiled_->code, nullptr);
  auto* context = pcre2_match_context_create(nullptr);
  // A null context would make pcre2_match use PCRE2's default limits instead of these, so ready()
  // requires the context as well as the match data.
  if (context != nullptr) {
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_set_depth_limit(context, kDepthLimit);
  }
  context_ = context;
}

PatternMatch::~PatternMatch() {
  pcre2_match_data_free(static_cast<pcre2_match_data*>(data_));
  pcre2_match_context_free(static_cast<pcre2_match_context*>(context_));
}

PatternMatch::Result PatternMatch::find(std::string_view text, size_t from, size_t& begin,
                                        size_t& end) {
  auto* data = static_cast<pcre2_match_data*>(data_);
  const int found =
      pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0,
                  data, static_cast<pcre2_match_context*>(context_));
  if (found == PCRE2_ERROR_NOMATCH) return Result::NoMatch;
  // These codes are negative too, so they have to be told apart before the general test below.
  if (found == PCRE2_ERROR_MATCHLIMIT || found == PCRE2_ERROR_DEPTHLIMIT ||
      found == PCRE2_ERROR_HEAPLIMIT)
    return Result::OverLimit;
  if (found < 0) return Result::Failed;
  // The first pair spans the whole match: b+ in "abbc" from 0 gives 1 and 3. An empty match gives
  // begin equal to end, so a caller looping over matches must step on itself.
  const PCRE2_SIZE* spans = pcre2_get_ovector_pointer(data);
  begin = spans[0];
  end = spans[1];
  return Result::Match;
}

}  // namespace sc5host
