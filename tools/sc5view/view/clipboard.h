// What a copy puts on the clipboard: a cell's text, or a range as TSV (a
// line per row up to the range's last row holding a cell, every line with
// a field per column), and the file SC5VIEW_CLIPBOARD names, which gets
// the same text.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/file_view.h"
#include "host/range_totals.h"

namespace sc5view {

// The most text one copy takes: a larger range is saved to a file instead.
inline constexpr size_t kLargestCopy = 8u << 20;

enum class CopyEnd { Done, TooLarge, Stopped };

// The range as TSV, each cell as shown (or as stored when `stored`); a
// tab, line end or other control character inside a text becomes a space.
CopyEnd rangeAsTsv(sc5host::FileView& view, const sc5host::Range& range, bool stored,
                   std::string& out, const sc5host::FileView::Progress& progress);

// The same for columns left .. right of `rows` (sheet rows), a line each
// in the order given, up to the last of them holding a cell there: the
// lines are gathered by one scan of the rows.
CopyEnd rowsAsTsv(sc5host::FileView& view, std::span<const int32_t> rows, int32_t left,
                  int32_t right, bool stored, std::string& out,
                  const sc5host::FileView::Progress& progress);

// Writes `text` to `path` whole; false with `error` set.
bool writeClipboardFile(const std::string& path, const std::string& text, std::string& error);

}  // namespace sc5view
