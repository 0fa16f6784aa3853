// Saving a sheet, or a range of it, from the view: the format by the
// path's extension, converted as the command line converts with its
// defaults, to a temporary file beside the path that takes its name only
// once complete.  A range is written as a sheet of its own: its first row
// and column are the first the writer sees.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/encoding.h"
#include "host/module.h"
#include "host/range_totals.h"

namespace sc5view {

struct ExportRequest {
  std::string input;  // the file to read
  int sheet = 0;
  std::optional<sc5host::Range> range;  // the whole sheet when none
  // The sheet rows written, in the order written (the rows a view shows);
  // none: the range's rows, or every row.
  std::optional<std::vector<int32_t>> rows;
  std::string path;  // where to
  sc5host::Encoding encoding = sc5host::Encoding::Cp437;
};

enum class ExportEnd { Saved, Truncated, Stopped, Failed };

// `progress` is told the share of the input read (0 to 1) now and then;
// false stops the saving, and nothing is left at the path.  Failed and
// Truncated come with `error` set (a truncated sheet is saved as far as it
// goes, as the command line does).
ExportEnd exportSheet(const sc5host::Module& module, const ExportRequest& request,
                      const std::function<bool(double)>& progress, std::string& error);

}  // namespace sc5view
