// Cell XML: <c r="B4" s="5"><v>650</v></c> for a number, an inline string
// for a text or a special value's marker.
#include "xlsx_cells.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "calendar.h"
#include "cell_styles.h"
#include "escaped_text.h"
#include "number_text.h"
#include "sc5filter.h"
#include "writer.h"

namespace sc5convert {

namespace {

using sc5host::CellKind;

// The column letters of the 256 columns a sheet has ("A" .. "IV").
struct ColumnLetters {
  std::array<std::array<char, 2>, 256> letters{};
  std::array<uint8_t, 256> lengths{};
  ColumnLetters() {
    for (int32_t c = 0; c < 256; ++c) {
      char text[8];
      lengths[static_cast<size_t>(c)] = static_cast<uint8_t>(writeColumnHeading(text, c));
      letters[static_cast<size_t>(c)] = {text[0], text[1]};
    }
  }
};

// Writes the column's letters at `at` (room for 7); their end.
char* writeColumn(char* at, int32_t column) {
  static const ColumnLetters table;
  if (column >= 0 && column < 256) {
    const auto c = static_cast<size_t>(column);
    std::memcpy(at, table.letters[c].data(), 2);
    return at + table.lengths[c];
  }
  return at + writeColumnHeading(at, column);
}

void appendColumn(std::string& xml, int32_t column) {
  char text[8];
  xml.append(text, static_cast<size_t>(writeColumn(text, column) - text));
}

char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// The bytes a workbook text cannot hold as they are: markup, and the
// control characters XML forbids (and carriage return, which XML readers
// turn into a line feed), which are written _xHHHH_; and the underscore,
// looked at for a text that reads as such an escape itself.
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> escaped{};
  for (int c = 0; c < 0x20; ++c) escaped[static_cast<size_t>(c)] = c != '\t' && c != '\n';
  for (const char c : {'&', '<', '>', '_'}) escaped[static_cast<unsigned char>(c)] = true;
  return escaped;
}();

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// True when the text begins with what a reader may decode as an escape:
// _x, four hex digits and _, or fewer digits, which some readers decode
// too.  Its underscore is then escaped, so that the text reads back as it
// stands in every reader.
bool looksEscaped(std::string_view text) {
  if (text.size() < 4 || text[0] != '_' || text[1] != 'x') return false;
  size_t digits = 0;
  while (digits < 4 && 2 + digits < text.size() && isHexDigit(text[2 + digits])) ++digits;
  return digits > 0 && 2 + digits < text.size() && text[2 + digits] == '_';
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

void XlsxCells::endRow(std::string& xml, XlsxSheetState& state) {
  if (state.openRow < 0) return;
  xml += "</row>";
  state.openRow = -1;
}

void XlsxCells::rowNumber(int32_t row) {
  rowLength_ = static_cast<size_t>(
      std::to_chars(rowText_, rowText_ + sizeof rowText_, int64_t{row} + 1).ptr - rowText_);
  rowOfText_ = row;
}

void XlsxCells::startRow(std::string& xml, int32_t row, XlsxSheetState& state) {
  endRow(xml, state);
  xml += "<row r=\"";
  xml.append(rowText_, rowLength_);
  xml += "\">";
  state.openRow = row;
}

std::string XlsxCells::range(const XlsxSheetState& state) {
  if (state.lastRow < 0) return "A1";
  std::string out;
  const auto corner = [&](int32_t column, int32_t row) {
    appendColumn(out, column);
    out += std::to_string(int64_t{row} + 1);
  };
  corner(state.firstColumn, state.firstRow);
  if (state.firstColumn == state.lastColumn && state.firstRow == state.lastRow) return out;
  out += ':';
  corner(state.lastColumn, state.lastRow);
  return out;
}

namespace {

// Whether a cell is written, and if so the range and its row taken by it.
bool takes(const sc5host::Cell& cell, XlsxSheetState& state) {
  ++state.cells;
  if (cell.kind == CellKind::Empty || (cell.kind == CellKind::Text && cell.text.empty()))
    return false;
  state.firstRow = std::min(state.firstRow, cell.row);
  state.lastRow = std::max(state.lastRow, cell.row);
  state.firstColumn = std::min(state.firstColumn, cell.column);
  state.lastColumn = std::max(state.lastColumn, cell.column);
  return true;
}

}  // namespace

void XlsxCells::pass(const sc5host::Cell& cell, XlsxSheetState& state) {
  if (takes(cell, state)) state.openRow = cell.row;
}

void XlsxCells::append(std::string& xml, const sc5host::Cell& cell, XlsxSheetState& state) {
  if (!takes(cell, state)) return;
  const uint32_t code = styles_.of(cell);
  state.taken[code] = true;
  if (cell.row != rowOfText_) rowNumber(cell.row);
  if (cell.row != state.openRow) startRow(xml, cell.row, state);
  // The cell's start (and a number's whole element) made here, then
  // appended at once.
  char text[128];
  char* at = put(text, "<c r=\"");
  at = writeColumn(at, cell.column);
  at = put(at, std::string_view(rowText_, rowLength_));
  at = put(at, "\" s=\"");
  at = std::to_chars(at, at + 12, code + 1).ptr;
  if (holdsNumber(cell)) {
    // A date or a time is its serial in the workbook's calendar.
    const double value =
        isDateOrTimeCode(code) ? sc5host::workbookSerial(cell.value, state.dateBase) : cell.value;
    at = put(at, "\"><v>");
    at = sc5host::writeShortest(at, value);
    at = put(at, "</v></c>");
    xml.append(text, static_cast<size_t>(at - text));
    return;
  }
  at = put(at, "\" t=\"inlineStr\"><is>");
  xml.append(text, static_cast<size_t>(at - text));
  if (cell.kind == CellKind::Text) {
    utf8_.clear();
    sc5host::appendUtf8(utf8_, cell.text, encoding_);
    appendInline(xml, utf8_);
  } else {
    appendInline(xml, markerOf(cell));
  }
  xml += "</is></c>";
}

void XlsxCells::appendInline(std::string& xml, std::string_view utf8) {
  const bool preserve = !utf8.empty() && (isSpace(utf8.front()) || isSpace(utf8.back()));
  xml += preserve ? "<t xml:space=\"preserve\">" : "<t>";
  appendEscapedText(
      xml, utf8, kEscaped,
      [](std::string_view text, size_t i) {
        return text[i] == '_' && !looksEscaped(text.substr(i));
      },
      [](std::string& out, unsigned char byte) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        const char escape[] = {'_', 'x', '0', '0', kHex[byte >> 4], kHex[byte & 0xF], '_'};
        out.append(escape, sizeof escape);
      });
  xml += "</t>";
}

}  // namespace sc5convert
