// Fitting the status line.
#include "status_line.h"

#include <algorithm>

#include "convert/grid_row.h"
#include "host/encoding.h"

namespace sc5view {

using sc5convert::columnsOf;
using sc5host::displayWidth;

namespace {

// A form index past a part's last form is held at that last form, so surplus steps change nothing;
// a part without forms adds nothing.
std::string joined(const std::vector<StatusPart>& parts, const std::vector<size_t>& form) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i)
    if (!parts[i].forms.empty())
      text += parts[i].forms[std::min(form[i], parts[i].forms.size() - 1)];
  return text;
}

}  // namespace

std::string fitStatus(std::vector<StatusPart> parts, const std::vector<size_t>& steps, int width) {
  const std::string hint = kHelpHint;
  // One column of margin on each side, and two between the text and the hint.
  const bool withHint = width >= static_cast<int>(hint.size()) + 16;
  // At width 80 the 14-character hint leaves 80 - 2 - 16 = 62 columns for the text; a terminal
  // under 30 columns gets no hint.
  const int room = std::max(0, width - 2 - (withHint ? static_cast<int>(hint.size()) + 2 : 0));
  std::vector<size_t> form(parts.size(), 0);
  std::string text = joined(parts, form);
  for (const size_t step : steps) {
    if (displayWidth(text) <= static_cast<size_t>(room)) break;
    if (step < parts.size()) ++form[step];
    text = joined(parts, form);
  }
  if (displayWidth(text) > static_cast<size_t>(room))
    text = room > 0 ? columnsOf(text, 0, static_cast<size_t>(room - 1)) + "\u2026" : std::string();
  std::string line = " " + text;
  if (withHint) {
    const size_t used = displayWidth(line);
    // At width 80 the hint starts at column 65 and ends at 78, so the last column stays blank. The
    // hint is plain ASCII, so its size is its width; the text is measured in display columns
    // instead.
    const size_t at = static_cast<size_t>(width) - hint.size() - 1;
    line += std::string(at > used ? at - used : 1, ' ') + hint;
  }
  return line;
}

}  // namespace sc5view
