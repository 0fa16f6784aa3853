// Matching and searching.
#include "search.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cctype>

#include "shown.h"

namespace sc5host {

namespace {

// A match that takes more steps than this is taken as no match: a
// pattern that backtracks without end cannot hang the view.
constexpr uint32_t kMatchLimit = 1'000'000;
constexpr uint32_t kDepthLimit = 10'000;
constexpr size_t kLongestPattern = 1000;

std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

struct Matcher::Compiled {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_match_data* data = nullptr;
  ~Compiled() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
};

std::optional<Matcher> Matcher::make(const std::string& typed, std::string& error) {
  Matcher matcher;
  matcher.typed_ = typed;
  if (typed.empty() || typed == "~") {
    error = "nothing to find";
    return std::nullopt;
  }
  if (typed[0] != '~') {
    matcher.plain_ = folded(typed);
    return matcher;
  }
  const std::string_view pattern = std::string_view(typed).substr(1);
  if (pattern.size() > kLongestPattern) {
    error = "a regular expression of at most " + std::to_string(kLongestPattern) + " characters";
    return std::nullopt;
  }
  auto compiled = std::make_shared<Compiled>();
  int code = 0;
  PCRE2_SIZE at = 0;
  compiled->code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                    PCRE2_CASELESS | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &code, &at, nullptr);
  if (compiled->code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(code, message, sizeof message);
    error = "not a regular expression: " + std::string(reinterpret_cast<const char*>(message)) +
            " at " + std::to_string(at + 1);
    return std::nullopt;
  }
  compiled->context = pcre2_match_context_create(nullptr);
  compiled->data = pcre2_match_data_create_from_pattern(compiled->code, nullptr);
  if (compiled->context == nullptr || compiled->data == nullptr) {
    error = "out of memory";
    return std::nullopt;
  }
  pcre2_set_match_limit(compiled->context, kMatchLimit);
  pcre2_set_depth_limit(compiled->context, kDepthLimit);
  matcher.pattern_ = std::move(compiled);
  return matcher;
}

bool Matcher::matches(std::string_view text) const {
  if (!pattern_) {
    return std::search(text.begin(), text.end(), plain_.begin(), plain_.end(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           }) != text.end();
  }
  return pcre2_match(pattern_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                     pattern_->data, pattern_->context) >= 0;
}

namespace {

struct Place {
  int32_t row;
  int32_t column;
  bool operator<(const Place& other) const {
    return row != other.row ? row < other.row : column < other.column;
  }
};

}  // namespace

SearchResult searchSheet(sc5host::FileView& view, const Matcher& matcher, int32_t row,
                         int32_t column, bool forward, std::optional<int32_t> onlyColumn,
                         const sc5host::FileView::Progress& progress) {
  const int32_t dateBase = view.sheetStart().dateBase;
  const Place from{row, column};
  SearchResult result;
  const auto matching = [&](const sc5host::Cell& cell) {
    if (onlyColumn && cell.column != *onlyColumn) return false;
    return matcher.matches(shownText(view.viewCell(cell), dateBase));
  };
  // Keeps the last match within [low, high) of the places met.
  const auto lastIn = [&](int32_t first, int32_t last, Place low, Place high) {
    std::optional<Place> kept;
    const sc5host::FileView::Visitor visit = [&](const sc5host::Cell& cell) {
      const Place at{cell.row, cell.column};
      if (!(at < low) && at < high && matching(cell)) kept = at;
      return true;
    };
    if (view.scan(first, last, visit, progress) == sc5host::FileView::ScanEnd::Interrupted)
      result.interrupted = true;
    return kept;
  };
  const auto take = [&](Place place, bool wrapped) {
    result.found = true;
    result.row = place.row;
    result.column = place.column;
    result.wrapped = wrapped;
    return result;
  };

  if (forward) {
    for (const bool wrapped : {false, true}) {
      std::optional<Place> found;
      const sc5host::FileView::Visitor visit = [&](const sc5host::Cell& cell) {
        const Place at{cell.row, cell.column};
        const bool inPart = wrapped ? !(from < at) : from < at;
        if (!inPart || !matching(cell)) return true;
        found = at;
        return false;
      };
      const auto end =
          view.scan(wrapped ? 0 : row, wrapped ? row : sc5host::kMaxRows, visit, progress);
      if (found) return take(*found, wrapped);
      if (end == sc5host::FileView::ScanEnd::Interrupted) {
        result.interrupted = true;
        return result;
      }
    }
    return result;
  }
  // Back: block by block towards the sheet's start, each block a mark's
  // rows read forward, so that a match near the cursor is found at once.
  const int32_t perMark = std::max(1, view.rowsPerMark());
  for (int32_t block = row / perMark; block >= 0; --block) {
    const int32_t first = block * perMark;
    const auto found = lastIn(first, std::min(row, first + perMark - 1), Place{0, -1}, from);
    if (result.interrupted) return result;  // a partial block's last match may not be it
    if (found) return take(*found, false);
  }
  // Around: the last match from the cursor (itself included) to the end.
  const auto found = lastIn(row, sc5host::kMaxRows, from, Place{sc5host::kMaxRows, 0});
  if (found && !result.interrupted) return take(*found, true);
  return result;
}

}  // namespace sc5host
