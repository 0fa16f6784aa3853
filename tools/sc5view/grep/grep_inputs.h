// The files grep searches: each file named, and each folder's files whose
// names end in .sc5 in any case, subfolders too, in name order (a
// folder's files before its subfolders), as the batch converter walks
// them: links are followed, each folder once, so that a loop ends.
#pragma once

#include <string>
#include <vector>

namespace sc5view {

std::vector<std::string> grepInputs(const std::vector<std::string>& paths);

}  // namespace sc5view
