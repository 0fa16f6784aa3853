// The parts of an OpenDocument spreadsheet besides its tables' cells: the
// type, the manifest, the document's properties, the styles (the number
// formats as data styles, the cell and column styles), and the XML around
// the tables.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cell.h"
#include "xlsx_parts.h"

namespace sc5convert {

inline constexpr std::string_view kOdsMimeType = "application/vnd.oasis.opendocument.spreadsheet";

std::string odsManifestPart();
// Created at `created` (seconds since 1970, UTC).
std::string odsMetaPart(int64_t created);
// The cell styles of the codes taken ("ce" and the code), each with its
// data style.
std::string odsStylesPart(const std::bitset<kStyleCodes>& taken);

// The widest column a sheet has, in characters; a column's style is "co"
// and its width.
inline constexpr uint32_t kMaxColumnWidth = 254;

// content.xml before the first table (the column styles) and after the
// last.
std::string odsContentOpening();
std::string_view odsContentClosing();
// A table's opening: its name and its columns, those before `first` of the
// default width.
std::string odsTableHead(std::string_view name, const std::vector<sc5host::Column>& columns,
                         uint16_t first);

}  // namespace sc5convert
