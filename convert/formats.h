// The output formats, one table: each format's name, the extensions of its
// outputs, how it lays out sheets and renders numbers, what it needs of
// its output, which options mean something for it, and its writer.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "writer.h"

namespace sc5convert {

using WriterFactory = std::unique_ptr<FormatWriter> (*)(Output&, const WriteOptions&);

// Options that mean something for some formats only.
enum FormatOption : unsigned {
  kTakesDelimiter = 1u << 0,    // --delimiter
  kTakesBom = 1u << 1,          // --bom
  kTakesSafeCsv = 1u << 2,      // --safe-csv
  kRendersText = 1u << 3,       // --raw, --values, --date-format, --time-format: cells as texts
  kTakesWidth = 1u << 4,        // --width
  kTakesCompression = 1u << 5,  // --compression
  kTakesMissing = 1u << 6,      // --missing
};

struct FormatInfo {
  Format format;
  const char* name;           // as -t takes it
  const char* extensions[2];  // the first names its outputs; either chooses it for -o FILE
  bool sheetPerFile;          // one sheet an output: a directory gets an output per sheet
  bool needsExtent;           // each sheet is measured (read once more) before it is written
  bool isoDates;              // dates and times in ISO 8601 unless a pattern is given
  bool fullPrecision;         // general numbers to 15 digits, not shortened to a column
  bool utf8Only;              // always UTF-8: the file's bytes unchanged (raw) are refused
  bool binary;                // bytes no terminal shows: not written to one unless -o - asks
  bool sharesStream;          // several inputs may follow one another in one stream
  bool paged;                 // a file output is split into linked pages (NAME.page2...)
  unsigned options;           // the FormatOptions that mean something for it
  WriterFactory makeWriter;
};

const FormatInfo& formatInfo(Format format);
// By name (any case), or by an output path's extension (any case); null
// when none.
const FormatInfo* formatNamed(std::string_view name);
const FormatInfo* formatOfPath(const std::string& path);
std::vector<std::string> formatNames();
// Every format, in the table's order.
std::vector<const FormatInfo*> allFormats();

}  // namespace sc5convert
