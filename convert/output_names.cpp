#include "output_names.h"

#include <string_view>
#include <unordered_map>

#include "formats.h"

namespace sc5convert {

namespace {

// The stem that `stem` extends with ".sheetN" or ".pageN" (N from 2, as
// further sheets and pages are numbered), or empty.
std::string_view extended(std::string_view stem, std::string_view kind) {
  size_t digits = stem.size();
  while (digits > 0 && stem[digits - 1] >= '0' && stem[digits - 1] <= '9') --digits;
  const std::string_view number = stem.substr(digits);
  if (number.empty() || number[0] == '0' || number == "1") return {};
  const std::string_view head = stem.substr(0, digits);
  if (head.size() <= kind.size() || head.substr(head.size() - kind.size()) != kind) return {};
  return head.substr(0, head.size() - kind.size());
}

}  // namespace

std::vector<int> nameOwners(const std::vector<std::string>& stems,
                            const std::vector<Format>& formats) {
  bool sheets = false;
  bool pages = false;
  for (const Format format : formats) {
    sheets = sheets || formatInfo(format).sheetPerFile;
    pages = pages || format == Format::Html;
  }
  std::vector<int> owners(stems.size(), -1);
  std::unordered_map<std::string_view, int> first;
  for (size_t i = 0; i < stems.size(); ++i) {
    const auto [at, fresh] = first.emplace(stems[i], static_cast<int>(i));
    if (!fresh) owners[i] = at->second;
  }
  for (size_t i = 0; i < stems.size(); ++i) {
    if (owners[i] >= 0) continue;
    for (const auto& [wanted, kind] : {std::pair{sheets, ".sheet"}, std::pair{pages, ".page"}}) {
      if (!wanted) continue;
      const std::string_view base = extended(stems[i], kind);
      if (base.empty()) continue;
      if (const auto at = first.find(base); at != first.end()) owners[i] = at->second;
    }
  }
  return owners;
}

}  // namespace sc5convert
