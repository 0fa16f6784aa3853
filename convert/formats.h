// The output formats, one table: each format's name, the extensions of its
// outputs, how it lays out sheets, and its writer.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "writer.h"

namespace sc5view {

using WriterFactory = std::unique_ptr<FormatWriter> (*)(Output&, const WriteOptions&);

struct FormatInfo {
  Format format;
  const char* name;           // as -t takes it
  const char* extensions[2];  // the first names its outputs; either chooses it for -o FILE
  bool sheetPerFile;          // a directory gets an output per sheet
  bool needsExtent;           // each sheet is measured (read once more) before it is written
  WriterFactory makeWriter;
};

const FormatInfo& formatInfo(Format format);
// By name, or by an output path's extension (any case); null when none.
const FormatInfo* formatNamed(std::string_view name);
const FormatInfo* formatOfPath(const std::string& path);
std::vector<std::string> formatNames();

}  // namespace sc5view
