// Matching and searching.
#include "search.h"

#include <algorithm>
#include <cctype>

#include "search_pattern.h"
#include "shown.h"

namespace sc5host {

namespace {

constexpr size_t kLongestPattern = 1000;

std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// One match data of the pattern, which every copy of the matcher shares.
struct Matcher::Compiled {
  explicit Compiled(const SearchPattern& pattern) : match(pattern) {}
  PatternMatch match;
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
  // Regardless of case, \w and the like over ASCII.
  std::string message;
  size_t at = 0;
  const std::optional<SearchPattern> compiled =
      SearchPattern::make(pattern, {true, false, false}, message, at);
  if (!compiled) {
    error = "not a regular expression: " + message + " at " + std::to_string(at + 1);
    return std::nullopt;
  }
  auto made = std::make_shared<Compiled>(*compiled);
  if (!made->match.ready()) {
    error = "out of memory";
    return std::nullopt;
  }
  matcher.pattern_ = std::move(made);
  return matcher;
}

Matcher::Match Matcher::match(std::string_view text) const {
  if (!pattern_) {
    return std::search(text.begin(), text.end(), plain_.begin(), plain_.end(),
                       [](char a, char b) {
                         return std::tolower(static_cast<unsigned char>(a)) == b;
                       }) != text.end()
               ? Match::Yes
               : Match::No;
  }
  size_t begin = 0, end = 0;
  switch (pattern_->match.find(text, 0, begin, end)) {
    case PatternMatch::Result::Match: return Match::Yes;
    case PatternMatch::Result::OverLimit: return Match::TooCostly;
    default: return Match::No;
  }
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
  using Match = Matcher::Match;
  const int32_t dateBase = view.sheetStart().dateBase;
  const Place from{row, column};
  SearchResult result;
  // Each cell, once progress lets the search go on: false when it said stop.
  const auto goOn = [&](const sc5host::Cell& cell) {
    if (!progress || progress(cell.row)) return true;
    result.interrupted = true;
    return false;
  };
  const auto matching = [&](const sc5host::Cell& cell) {
    if (onlyColumn && cell.column != *onlyColumn) return Match::No;
    return matcher.match(shownText(view.viewCell(cell), dateBase));
  };
  // Keeps the last match, and the last cell too costly to match, within
  // [low, high) of the places met.
  struct Last {
    std::optional<Place> match;
    std::optional<Place> costly;
  };
  const auto lastIn = [&](int32_t first, int32_t last, Place low, Place high) {
    Last kept;
    const sc5host::FileView::Visitor visit = [&](const sc5host::Cell& cell) {
      const Place at{cell.row, cell.column};
      if (at < low || !(at < high)) return true;
      if (!goOn(cell)) return false;
      switch (matching(cell)) {
        case Match::Yes: kept.match = at; break;
        case Match::TooCostly: kept.costly = at; break;
        case Match::No: break;
      }
      return true;
    };
    if (view.scan(first, last, visit, progress) == sc5host::FileView::ScanEnd::Interrupted)
      result.interrupted = true;
    return kept;
  };
  const auto take = [&](Place place, bool wrapped, bool costly = false) {
    result.found = !costly;
    result.tooCostly = costly;
    result.row = place.row;
    result.column = place.column;
    result.wrapped = wrapped;
    return result;
  };
  // Going back, the cell met first is the later one of the two.
  const auto takeLast = [&](const Last& last, bool wrapped) {
    if (last.costly && !(last.match && *last.costly < *last.match))
      return take(*last.costly, wrapped, true);
    return take(*last.match, wrapped);
  };

  if (forward) {
    for (const bool wrapped : {false, true}) {
      std::optional<Place> found;
      bool costly = false;
      const sc5host::FileView::Visitor visit = [&](const sc5host::Cell& cell) {
        const Place at{cell.row, cell.column};
        const bool inPart = wrapped ? !(from < at) : from < at;
        if (!inPart) return true;
        if (!goOn(cell)) return false;
        const Match match = matching(cell);
        if (match == Match::No) return true;
        found = at;
        costly = match == Match::TooCostly;
        return false;
      };
      const auto end =
          view.scan(wrapped ? 0 : row, wrapped ? row : sc5host::kMaxRows, visit, progress);
      if (found) return take(*found, wrapped, costly);
      if (result.interrupted || end == sc5host::FileView::ScanEnd::Interrupted) {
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
    const Last last = lastIn(first, std::min(row, first + perMark - 1), Place{0, -1}, from);
    if (result.interrupted) return result;  // a partial block's last match may not be it
    if (last.match || last.costly) return takeLast(last, false);
  }
  // Around: the last match from the cursor (itself included) to the end.
  const Last last = lastIn(row, sc5host::kMaxRows, from, Place{sc5host::kMaxRows, 0});
  if ((last.match || last.costly) && !result.interrupted) return takeLast(last, true);
  return result;
}

}  // namespace sc5host
