// Which inputs may not write into a folder because another input's outputs
// take the same names there: two inputs of one stem (budget.sc5 and
// budget.SC5), and an input whose stem is another's with a further sheet's
// or page's suffix (q.sheet2.sc5 beside q.sc5, whose second sheet is
// q.sheet2.csv; q.page2.sc5 beside q.sc5, whose second HTML page is
// q.page2.html).
#pragma once

#include <string>
#include <vector>

#include "writer.h"

namespace sc5convert {

// For each input, given as its folder and stem joined (the names its
// outputs take), the index of the input whose names its outputs would take
// in any of `formats`, or -1.  The first of one stem keeps it; a suffixed
// stem gives way to the stem it extends, whatever their order.
std::vector<int> nameOwners(const std::vector<std::string>& stems,
                            const std::vector<Format>& formats);

}  // namespace sc5convert
