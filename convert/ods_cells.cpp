// Table XML: <table:table-cell table:style-name="ce114" office:value-type=
// "float" office:value="650"><text:p>$650.00</text:p></table:table-cell>
// for a number, a string cell holding a paragraph for a text or a special
// value's marker.
#include "ods_cells.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "calendar.h"
#include "escaped_text.h"
#include "number_text.h"
#include "sc5filter.h"

namespace sc5convert {

namespace {

using sc5host::CellKind;

char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

char* putNumber(char* at, int64_t n) { return std::to_chars(at, at + 24, n).ptr; }

// Whether a cell is written (an empty one or an empty text is not); each
// is counted.
bool takes(const sc5host::Cell& cell, OdsSheetState& state) {
  ++state.cells;
  return cell.kind != CellKind::Empty && !(cell.kind == CellKind::Text && cell.text.empty());
}

void advance(const sc5host::Cell& cell, OdsSheetState& state) {
  state.openRow = cell.row;
  state.nextRow = cell.row + 1;
  state.nextColumn = cell.column + 1;
}

// The rows and cells before the cell: the end of the open row, the rows
// between it and the cell's as one repeated empty row, the start of the
// cell's row, and the columns before the cell as one repeated empty cell.
void appendGap(std::string& xml, const sc5host::Cell& cell, const OdsSheetState& state) {
  char text[256];  // the longest gap, both counts of 11 digits, takes 193
  char* at = text;
  int32_t column = state.nextColumn;
  if (cell.row != state.openRow) {
    if (state.openRow >= 0) at = put(at, "</table:table-row>");
    if (cell.row > state.nextRow) {
      at = put(at, "<table:table-row");
      if (cell.row - state.nextRow > 1) {
        at = put(at, " table:number-rows-repeated=\"");
        at = putNumber(at, cell.row - state.nextRow);
        at = put(at, "\"");
      }
      at = put(at, "><table:table-cell/></table:table-row>");
    }
    at = put(at, "<table:table-row>");
    column = 0;
  }
  if (cell.column > column) {
    at = put(at, "<table:table-cell");
    if (cell.column - column > 1) {
      at = put(at, " table:number-columns-repeated=\"");
      at = putNumber(at, cell.column - column);
      at = put(at, "\"");
    }
    at = put(at, "/>");
  }
  xml.append(text, static_cast<size_t>(at - text));
}

// The largest date or time serial (either sign) the texts show as one.
constexpr double kLastSerial = 3.0e6;

sc5host::Cell withoutDisplay(const sc5host::Cell& cell) {
  sc5host::Cell general = cell;
  general.display = {};
  return general;
}

// A date's ISO 8601 value, to the second as the texts show it, its time of
// day left out at midnight.
char* putDate(char* at, double serial, int32_t dateBase) {
  const sc5host::CivilDate date = sc5host::dateOfSerial(serial, dateBase);
  auto seconds = static_cast<int>(std::lround((serial - std::floor(serial)) * 86400.0));
  if (seconds >= 86400) seconds = 86399;
  char text[64];
  int n = std::snprintf(text, sizeof text, "%s%04d-%02u-%02u", date.year < 0 ? "-" : "",
                        std::abs(date.year), date.month, date.day);
  if (seconds != 0)
    n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "T%02d:%02d:%02d",
                       seconds / 3600, seconds / 60 % 60, seconds % 60);
  return put(at, std::string_view(text, static_cast<size_t>(n)));
}

// A time of day to the second, as the texts show it.
int secondsOfDay(double serial) {
  const int seconds = static_cast<int>(std::lround((serial - std::floor(serial)) * 86400.0));
  return seconds >= 86400 ? 86399 : seconds;
}

// The bytes a paragraph cannot hold as they are: markup, and the control
// characters XML forbids; spaces are looked at on their own.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> special{};
  for (int c = 0; c < 0x20; ++c) special[static_cast<size_t>(c)] = true;
  for (const char c : {'&', '<', '>', ' '}) special[static_cast<unsigned char>(c)] = true;
  return special;
}();

}  // namespace

void OdsCells::endRows(std::string& xml, OdsSheetState& state) {
  if (state.openRow >= 0)
    xml += "</table:table-row>";
  else
    xml += "<table:table-row><table:table-cell/></table:table-row>";
  state.openRow = -1;
}

void OdsCells::pass(const sc5host::Cell& cell, OdsSheetState& state) {
  if (takes(cell, state)) advance(cell, state);
}

void OdsCells::append(std::string& xml, const sc5host::Cell& cell, OdsSheetState& state) {
  if (!takes(cell, state)) return;
  appendGap(xml, cell, state);
  advance(cell, state);
  // A date or time too far out for a calendar is its number, as its text
  // shows it, in the general style.
  const bool dated = cell.display.kind == FxDisplayDate || cell.display.kind == FxDisplayTime;
  const bool offCalendar = holdsNumber(cell) && dated && !(std::fabs(cell.value) <= kLastSerial);
  const uint32_t code = offCalendar ? styles_.of(withoutDisplay(cell)) : styles_.of(cell);
  state.taken[code] = true;
  // The cell's start (and a number's whole element) made here, then
  // appended at once.
  char text[192];
  char* at = put(text, "<table:table-cell table:style-name=\"ce");
  at = putNumber(at, code);
  if (holdsNumber(cell)) {
    if (cell.display.kind == FxDisplayTime && !offCalendar) {
      const int s = secondsOfDay(cell.value);
      char clock[96];
      const int n = std::snprintf(clock, sizeof clock,
                                  "\" office:value-type=\"time\" "
                                  "office:time-value=\"PT%02dH%02dM%02dS",
                                  s / 3600, s / 60 % 60, s % 60);
      at = put(at, std::string_view(clock, static_cast<size_t>(n)));
    } else if (cell.display.kind == FxDisplayDate && !offCalendar) {
      at = put(at, "\" office:value-type=\"date\" office:date-value=\"");
      at = putDate(at, cell.value, state.dateBase);
    } else {
      at = put(at, "\" office:value-type=\"float\" office:value=\"");
      at = sc5host::writeShortest(at, cell.value);
    }
    // The text shown as well, which readers that do not format take.
    at = put(at, "\"><text:p>");
    xml.append(text, static_cast<size_t>(at - text));
    shown_.clear();
    sc5host::appendNumber(shown_, cell.value, cell.display, state.dateBase, render_);
    appendParagraph(xml, shown_);
    xml += "</text:p></table:table-cell>";
    return;
  }
  at = put(at, "\" office:value-type=\"string\"><text:p>");
  xml.append(text, static_cast<size_t>(at - text));
  if (cell.kind == CellKind::Text) {
    shown_.clear();
    sc5host::appendUtf8(shown_, cell.text, encoding_);
    appendParagraph(xml, shown_);
  } else {
    appendParagraph(xml, markerOf(cell));
  }
  xml += "</text:p></table:table-cell>";
}

// A paragraph keeps every space as written: a space that starts or ends
// it, or follows another, is a <text:s/> (readers collapse the others).
void OdsCells::appendParagraph(std::string& xml, std::string_view utf8) {
  appendEscapedText(
      xml, utf8, kSpecial,
      [](std::string_view text, size_t i) {
        return text[i] == ' ' && i > 0 && i + 1 < text.size() && text[i - 1] != ' ';
      },
      [](std::string& out, unsigned char byte) {
        switch (byte) {
          case ' ': out += "<text:s/>"; break;
          case '\t': out += "<text:tab/>"; break;
          case '\n': out += "<text:line-break/>"; break;
          default: out += "\xEF\xBF\xBD";  // U+FFFD: XML holds no other control character
        }
      });
}

}  // namespace sc5convert
