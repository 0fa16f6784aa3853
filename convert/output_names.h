// The names a conversion's outputs take, one rule for every front end: an
// input's output is its stem with the format's extension (NAME.csv), a
// further sheet of a sheet-a-file format adds .sheetN (NAME.sheet2.csv)
// and a further page of a paged format .pageN (NAME.page2.html).  And
// which inputs may not write into a folder because another input's outputs
// take the same names there: two inputs of one stem (budget.sc5 and
// budget.SC5), and an input whose stem is another's with a further sheet's
// or page's suffix (q.sheet2.sc5 beside q.sc5, whose second sheet is
// q.sheet2.csv; q.page2.sc5 beside q.sc5, whose second HTML page is
// q.page2.html).
#pragma once

#include <string>
#include <vector>

#include "formats.h"

namespace sc5convert {

// Sheet `sheet` (from 0) of a conversion of `base` (folder and stem
// joined): NAME.csv, NAME.sheet2.csv, ...
std::string sheetPath(const std::string& base, int sheet, const FormatInfo& format);

// Page `page` (2, 3, ...) of an output beside its first, `first` the
// first's path: out.html, out.page2.html, ...
std::string pagePath(const std::string& first, int page);

// The path of sheet `sheet` (from 0), page `page` (from 1) of a conversion
// of `base` to `format`; false for a file the format never makes (a
// further sheet of a format that keeps its sheets in one output, a further
// page of one that is not paged).
bool outputPath(const std::string& base, const FormatInfo& format, int sheet, int page,
                std::string& path);

// For each input, given as its folder and stem joined (the names its
// outputs take), the index of the input whose names its outputs would take
// in any of `formats`, or -1.  The first of one stem keeps it; a suffixed
// stem gives way to the stem it extends, whatever their order.
std::vector<int> nameOwners(const std::vector<std::string>& stems,
                            const std::vector<Format>& formats);

}  // namespace sc5convert
