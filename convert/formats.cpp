// The format table and its lookups.
#include "formats.h"

#include <cctype>
#include <filesystem>

namespace sc5convert {

// Keeps one constant table row per output format, holding its names, extensions, traits, option
// flags and the function that makes its writer. The lookups by format, name and path scan that
// table in order, and the lists are built from it, so a new format needs a row and a factory
// declared here. Returned pointers and references lead into the table and stay valid for the whole
// run.
std::unique_ptr<FormatWriter> makeGridWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeCsvWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeTsvWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeJsonWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeJsonLinesWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeHtmlWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeXlsxWriter(Output&, const WriteOptions&);
std::unique_ptr<FormatWriter> makeOdsWriter(Output&, const WriteOptions&);

namespace {

// clang-format off
constexpr unsigned kDelimited = kTakesBom | kTakesSafeCsv | kRendersText | kTakesMissing;
// Rows are filled by position, so the order of values must follow FormatInfo's members. Names and
// extensions have to be in lower case, because the lookups lower only the text they are given. The
// first row is also formatInfo's fallback.
constexpr FormatInfo kFormats[] = {
    // format     name     extensions             sheet per  extent iso    full   UTF-8  binary shares paged
    //                                            file              dates  prec.  only          stream
    {Format::Grid,  "grid",  {".txt", nullptr},     false,     true,  false, false, false, false, true,  false,
     kRendersText | kTakesWidth, &makeGridWriter},
    {Format::Csv,   "csv",   {".csv", nullptr},     true,      false, true,  true,  false, false, false, false,
     kDelimited | kTakesDelimiter, &makeCsvWriter},
    {Format::Tsv,   "tsv",   {".tsv", ".tab"},      true,      false, true,  true,  false, false, false, false,
     kDelimited, &makeTsvWriter},
    {Format::Json,  "json",  {".json", nullptr},    false,     false, true,  true,  true,  false, false, false,
     kRendersText, &makeJsonWriter},
    {Format::Jsonl, "jsonl", {".jsonl", ".ndjson"}, false,     false, true,  true,  true,  false, true,  false,
     kRendersText, &makeJsonLinesWriter},
    {Format::Html,  "html",  {".html", ".htm"},     false,     true,  false, true,  true,  false, false, true,
     kRendersText, &makeHtmlWriter},
    {Format::Xlsx,  "xlsx",  {".xlsx", nullptr},    false,     false, false, true,  true,  true,  false, false,
     kTakesCompression, &makeXlsxWriter},
    {Format::Ods,   "ods",   {".ods", nullptr},     false,     false, false, true,  true,  true,  false, false,
     kTakesCompression, &makeOdsWriter},
};
// clang-format on

}  // namespace

// A format without a row gets the first one, grid, so the reference is valid for any value.
const FormatInfo& formatInfo(Format format) {
  for (const FormatInfo& info : kFormats)
    if (info.format == format) return info;
  return kFormats[0];
}

// Matches the whole name in any letter case: "CSV" finds csv. Returns null when nothing matches.
const FormatInfo* formatNamed(std::string_view name) {
  for (const FormatInfo& info : kFormats) {
    const std::string_view known = info.name;
    // Comparing sizes first keeps "json" from matching jsonl and keeps the index within both
    // texts.
    bool same = name.size() == known.size();
    for (size_t i = 0; same && i < name.size(); ++i)
      same = std::tolower(static_cast<unsigned char>(name[i])) == known[i];
    if (same) return &info;
  }
  return nullptr;
}

// Goes by the last extension in any letter case: "report.TAB" gives tsv, while "a.csv.gz" is
// looked up as .gz and gives null. A file named just ".csv" has no extension for std::filesystem,
// so it gives null too.
const FormatInfo* formatOfPath(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // tolower is undefined for negative values, hence the cast through unsigned char.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const FormatInfo& info : kFormats)
    for (const char* known : info.extensions)
      if (known != nullptr && extension == known) return &info;
  return nullptr;
}

// In table order, which is therefore the order callers see.
std::vector<const FormatInfo*> allFormats() {
  std::vector<const FormatInfo*> all;
  for (const FormatInfo& info : kFormats) all.push_back(&info);
  return all;
}

std::vector<std::string> formatNames() {
  std::vector<std::string> names;
  for (const FormatInfo& info : kFormats) names.emplace_back(info.name);
  return names;
}

}  // namespace sc5convert
