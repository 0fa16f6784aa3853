// The parts of a workbook package besides its sheets' cells: content
// types, relationships, the workbook, the styles, the document properties,
// and the XML around each sheet's rows.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cell.h"
#include "number_format.h"

namespace sc5convert {

enum class Horizontal : uint8_t { Left, Center, Right, Fill };

// A cell's style: its number format (General for texts and special values)
// and its alignment.
struct CellStyle {
  sc5host::NumberFormat number;
  Horizontal horizontal = Horizontal::Left;
};

// Every style has a fixed number, its code, so that a cell's style is
// known from the cell alone, on whichever thread renders it: General
// first, then the dates and times, then the fixed-point styles by
// decimals, so that the styles a sheet takes mostly have low codes.  The
// workbook's style of code c is c + 1 (0 is the default, which no cell
// takes); styles up to the highest code taken are written, those no cell
// took as the default.
inline constexpr uint32_t kStyleCodes = 548;
uint32_t styleCode(const CellStyle& style);
CellStyle styleOfCode(uint32_t code);
inline bool isDateOrTimeCode(uint32_t code) { return code >= 4 && code < 36; }

std::string contentTypesPart(size_t sheets);
std::string rootRelationshipsPart();
std::string workbookPart(const std::vector<std::string>& sheetNames);
std::string workbookRelationshipsPart(size_t sheets);
std::string stylesPart(const std::bitset<kStyleCodes>& taken);
// Appends `text` with the characters markup takes escaped, for a text or
// an attribute's value.
void appendAttribute(std::string& out, std::string_view text);
// A time (seconds since 1970) as "2027-01-04T05:30:00Z".
std::string utcTime(int64_t seconds);
// Created and modified at `created` (seconds since 1970, UTC).
std::string corePropertiesPart(int64_t created);
std::string appPropertiesPart(const std::vector<std::string>& sheetNames);

// The sheet part's XML before its first row: its opening; the range its
// cells take, "B2:E12" (written only where it can be filled in once the
// sheet is read, so with room for the widest range); then the view
// (selected for the workbook's first sheet) and the widths of the columns
// from `first` on.
std::string sheetOpening();
std::string sheetDimension(std::string_view range);
inline constexpr size_t kDimensionRoom = 15;  // "IV32768:IV32768"
std::string sheetHead(const std::vector<sc5host::Column>& columns, uint16_t first, bool selected);
// After its last row (whose end the rows' writer has written).
std::string_view sheetTail();

}  // namespace sc5convert
