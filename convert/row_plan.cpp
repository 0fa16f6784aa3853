// The rows a conversion writes: --rows read, and a sheet's plan made.
#include "row_plan.h"

#include <charconv>

namespace sc5convert {

namespace {

// A row number from 1 to the grid's last; false for anything else.
bool parseRow(std::string_view text, int32_t& row) {
  int32_t value = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failed != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > sc5host::kGridRows)
    return false;
  row = value - 1;
  return true;
}

}  // namespace

bool parseRowSpan(std::string_view text, RowSpan& span, std::string& error) {
  const size_t colon = text.find(':');
  RowSpan read;
  const bool ok = colon != std::string_view::npos && colon > 0 &&
                  parseRow(text.substr(0, colon), read.first) &&
                  (colon + 1 == text.size() || parseRow(text.substr(colon + 1), read.last));
  if (!ok) {
    error = "--rows: not a range of rows 1 to " + std::to_string(sc5host::kGridRows) +
            ", as 5:900 or 5: (to the end): " + std::string(text);
    return false;
  }
  if (read.last < read.first) {
    error = "--rows: the range ends before it begins: " + std::string(text);
    return false;
  }
  span = read;
  return true;
}

std::vector<int32_t> planRows(const RowChoice& choice) {
  std::vector<int32_t> plan;
  if (choice.headerRow >= 0) plan.push_back(choice.headerRow);
  const int32_t first = std::max(choice.span.first, choice.headerRow + 1);
  plan.reserve(plan.size() + static_cast<size_t>(std::max(0, choice.span.last - first + 1)));
  for (int32_t row = first; row <= choice.span.last; ++row) plan.push_back(row);
  return plan;
}

bool inFileOrder(const std::vector<int32_t>& plan) {
  for (size_t i = 1; i < plan.size(); ++i)
    if (plan[i] <= plan[i - 1]) return false;
  return true;
}

}  // namespace sc5convert
