// The status line fitted to the terminal's width: its parts shorten in a
// fixed order, each to its next shorter form, until the line fits; what is
// still too wide is cut with an ellipsis; the help hint always stays at
// the right.
#pragma once

#include <string>
#include <vector>

namespace sc5view {

struct StatusPart {
  std::vector<std::string> forms;  // longest first; an empty form drops the part
};

inline constexpr const char* kHelpHint = "? help  q quit";

// The line of `width` columns: the parts, shortened by `steps` (each the
// index of the part to take one form shorter) as far as needed, then the
// hint at the right.
std::string fitStatus(std::vector<StatusPart> parts, const std::vector<size_t>& steps, int width);

}  // namespace sc5view
