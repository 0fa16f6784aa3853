// grep's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grep_matcher.h"

namespace sc5view {

enum class GrepListing { Cells, Count, FilesWith, FilesWithout };

struct GrepOptions {
  std::string pattern;
  std::vector<std::string> paths;  // files and folders; none: the current folder
  PatternOptions match;
  bool invert = false;  // -v: the cells that do not match
  GrepListing listing = GrepListing::Cells;
  int64_t maxCount = -1;  // -m N: at most N selected cells a file; -1: no limit
  bool json = false;
  bool value = false;  // the stored value instead of the shown text
  bool unordered = false;
  bool quiet = false;  // -q: nothing written; the status says
  std::string color = "auto";
  std::string encoding;
  std::string modulePath;
  int jobs = 0;  // 0: the CPUs the process may use
};

// -1 to go on, else the exit status (0 after --help, 2 on a usage error).
int parseGrepOptions(int argc, char** argv, GrepOptions& options);

}  // namespace sc5view
