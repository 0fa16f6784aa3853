// Finding a cell by the text the grid shows for it: a plain text, or
// after a leading ~ a regular expression (PCRE2, bounded in the work one
// match may take), both regardless of case; forward or back from the
// cursor, around the sheet once, in the whole sheet or one column.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "file_view.h"

namespace sc5host {

class Matcher {
 public:
  // From what the user typed; nothing, with `error` set, for an empty
  // text or a regular expression that does not compile.
  static std::optional<Matcher> make(const std::string& typed, std::string& error);
  // TooCostly: the regular expression reached its bound on the work one
  // match may take, so that whether the text matches is not known.
  enum class Match { No, Yes, TooCostly };
  Match match(std::string_view text) const;
  const std::string& typed() const { return typed_; }

  struct Compiled;

 private:
  std::string typed_;
  std::string plain_;                  // a plain text, folded to lower case
  std::shared_ptr<Compiled> pattern_;  // a regular expression
};

struct SearchResult {
  bool found = false;
  int32_t row = 0;
  int32_t column = 0;
  bool wrapped = false;      // found past the sheet's end (or start)
  bool interrupted = false;  // progress said stop
  bool tooCostly = false;    // ended at the cell at (row, column), too costly to match
};

// The next matching cell after (row, column) in row order (before it when
// not `forward`), going around the sheet once, so that the cell itself is
// the last one looked at; only in `onlyColumn` when given.  A cell too
// costly to match ends the search where it is met first in that order.
// `progress` is asked at every cell as well as at each mark, so that one
// costly cell after another cannot keep it from being stopped.
SearchResult searchSheet(sc5host::FileView& view, const Matcher& matcher, int32_t row,
                         int32_t column, bool forward, std::optional<int32_t> onlyColumn,
                         const sc5host::FileView::Progress& progress);

}  // namespace sc5host
