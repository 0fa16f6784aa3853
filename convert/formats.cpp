// The format table and its lookups.
#include "formats.h"

#include <filesystem>

namespace sc5view {

std::unique_ptr<FormatWriter> makeGridWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeCsvWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeTsvWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeJsonWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeJsonLinesWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeHtmlWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeXlsxWriter(Output&, const WriteOptions&);

namespace {

// clang-format off
constexpr FormatInfo kFormats[] = {
    // format        name    extensions           sheet per file  extent  writer
    {Format::Grid, "grid", {".txt", nullptr},   false,          true,   &makeGridWriter},
    {Format::Csv,  "csv",  {".csv", nullptr},   true,           false,  &makeCsvWriter},
    {Format::Tsv,  "tsv",  {".tsv", ".tab"},    true,           false,  &makeTsvWriter},
    {Format::Json, "json", {".json", nullptr},  false,          false,  &makeJsonWriter},
    {Format::Jsonl, "jsonl", {".jsonl", ".ndjson"}, false,      false,  &makeJsonLinesWriter},
    {Format::Html, "html", {".html", ".htm"},   false,          true,   &makeHtmlWriter},
    {Format::Xlsx, "xlsx", {".xlsx", nullptr},  false,          false,  &makeXlsxWriter},
};
// clang-format on

}  // namespace

const FormatInfo& formatInfo(Format format) {
  for (const FormatInfo& info : kFormats)
    if (info.format == format) return info;
  return kFormats[0];
}

const FormatInfo* formatNamed(std::string_view name) {
  for (const FormatInfo& info : kFormats)
    if (name == info.name) return &info;
  return nullptr;
}

const FormatInfo* formatOfPath(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const FormatInfo& info : kFormats)
    for (const char* known : info.extensions)
      if (known != nullptr && extension == known) return &info;
  return nullptr;
}

std::vector<std::string> formatNames() {
  std::vector<std::string> names;
  for (const FormatInfo& info : kFormats) names.emplace_back(info.name);
  return names;
}

}  // namespace sc5view
