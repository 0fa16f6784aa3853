// --list-sheets and --info as JSON: one object a file (its size, SHA-256,
// format, sheet count, whether it is cut, and its sheets), written whole
// on one line for JSON Lines, or indented for JSON.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "encoding.h"
#include "file_description.h"

namespace sc5convert {

struct DescriptionOptions {
  std::vector<int> sheets;  // 0-based; empty: every sheet
  sc5host::Encoding encoding = sc5host::Encoding::Cp437;
  bool info = false;    // --info: the date base too
  bool indent = false;  // JSON: indented; JSON Lines: one line
};

// The object for `file` (its name as given), ending in a line end.
std::string descriptionJson(const std::string& file, const sc5host::FileDescription& description,
                            const DescriptionOptions& options);

// `text` as a JSON string (the quote, the backslash and the control
// characters escaped), on its own and appended to `out`.
std::string quotedJson(std::string_view text);
void appendJsonString(std::string& out, std::string_view text);

// Compact JSON indented by two spaces a level.
std::string indentedJson(const std::string& compact);

}  // namespace sc5convert
