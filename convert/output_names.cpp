// The output names' rule and the collisions it makes.
#include "output_names.h"

#include <filesystem>
#include <string_view>
#include <unordered_map>

namespace sc5convert {

namespace {

constexpr std::string_view kSheetSuffix = ".sheet";
constexpr std::string_view kPageSuffix = ".page";

// The stem that `stem` extends with ".sheetN" or ".pageN" (N from 2, as
// further sheets and pages are numbered), or empty.
std::string_view extended(std::string_view stem, std::string_view kind) {
  // Digits are taken from the end, so "q.sheet12" splits into "q.sheet" and "12".
  size_t digits = stem.size();
  while (digits > 0 && stem[digits - 1] >= '0' && stem[digits - 1] <= '9') --digits;
  const std::string_view number = stem.substr(digits);
  // Only numbers the outputs can carry count: "q.sheet1" and "q.sheet02" match no generated name,
  // so they extend nothing.
  if (number.empty() || number[0] == '0' || number == "1") return {};
  const std::string_view head = stem.substr(0, digits);
  // Something must stand before the suffix, so a bare ".sheet2" extends nothing.
  if (head.size() <= kind.size() || head.substr(head.size() - kind.size()) != kind) return {};
  return head.substr(0, head.size() - kind.size());
}

}  // namespace

std::string sheetPath(const std::string& base, int sheet, const FormatInfo& format) {
  std::string path = base;
  // `sheet` counts from 0 and the name from 1: index 0 gets no suffix, index 1 gets ".sheet2".
  if (sheet > 0) {
    path += kSheetSuffix;
    path += std::to_string(sheet + 1);
  }
  return path + format.extensions[0];
}

std::string pagePath(const std::string& first, int page) {
  const std::filesystem::path path(first);
  // Only the last extension is split off, so page 3 of "q.sheet2.html" becomes
  // "q.sheet2.page3.html".
  return (path.parent_path() / (path.stem().string() + std::string(kPageSuffix) +
                                std::to_string(page) + path.extension().string()))
      .string();
}

bool outputPath(const std::string& base, const FormatInfo& format, int sheet, int page,
                std::string& path) {
  // On a refusal `path` keeps what it held.
  if (sheet < 0 || page < 1 || (sheet > 0 && !format.sheetPerFile) || (page > 1 && !format.paged))
    return false;
  path = sheetPath(base, sheet, format);
  if (page > 1) path = pagePath(path, page);
  return true;
}

std::vector<int> nameOwners(const std::vector<std::string>& stems,
                            const std::vector<Format>& formats) {
  bool sheets = false;
  bool pages = false;
  for (const Format format : formats) {
    sheets = sheets || formatInfo(format).sheetPerFile;
    pages = pages || formatInfo(format).paged;
  }
  std::vector<int> owners(stems.size(), -1);
  // The keys are views into `stems`, which must stay unchanged while the map is in use.
  std::unordered_map<std::string_view, int> first;
  for (size_t i = 0; i < stems.size(); ++i) {
    // emplace leaves an existing entry alone, so a repeated stem finds the index of its first
    // holder.
    const auto [at, fresh] = first.emplace(stems[i], static_cast<int>(i));
    if (!fresh) owners[i] = at->second;
  }
  // A second pass, since a stem may come before the one it extends: {"q.sheet2", "q"} with a
  // sheet-a-file format gives {1, -1}.
  for (size_t i = 0; i < stems.size(); ++i) {
    if (owners[i] >= 0) continue;
    for (const auto& [wanted, kind] :
         {std::pair{sheets, kSheetSuffix}, std::pair{pages, kPageSuffix}}) {
      if (!wanted) continue;
      const std::string_view base = extended(stems[i], kind);
      if (base.empty()) continue;
      // One suffix is taken off and owners are not followed further: "q.page2.sheet2" looks for
      // "q.page2", not "q".
      if (const auto at = first.find(base); at != first.end()) owners[i] = at->second;
    }
  }
  return owners;
}

}  // namespace sc5convert
