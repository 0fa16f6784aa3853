// Table XML of cells: the rows and columns between stored cells as repeated
// empty ones, a run rendered from the state at its start continuing the
// rows, paragraphs that keep their spaces, dates and times as ISO 8601
// values with the text they show, and numbers that read back as the double.
#include "ods_cells.h"

#include <gtest/gtest.h>

#include <limits>
#include <string_view>
#include <vector>

#include "sc5filter.h"
#include "support/cells.h"

namespace {

using sc5host::Cell;
using sc5host::CellKind;

// A day number is this base plus the serial minus 61: serial 32874 gives 2415080 + 32813 =
// 2447893, the Julian day number of 1 January 1990, which the date cases below expect.
constexpr int32_t kDateBase = 2415080;  // 1 March 1900 is serial 61

using sc5test::numberCell;
using sc5test::textCell;

sc5convert::OdsCells renderer() {
  return sc5convert::OdsCells(sc5host::Encoding::Cp437, sc5host::RenderOptions{});
}

// The state carries the position from cell to cell and stays with the caller, who can look at it
// afterwards. endRows closes the last row, or writes the one empty row when there were no cells.
std::string xmlOf(const std::vector<Cell>& cells, sc5convert::OdsSheetState& state) {
  sc5convert::OdsCells cellsXml = renderer();
  std::string xml;
  for (const Cell& cell : cells) cellsXml.append(xml, cell, state);
  sc5convert::OdsCells::endRows(xml, state);
  return xml;
}

// The cells' XML with each cell element cut to what tells them apart.
std::string shape(std::string xml) {
  // The searched text is 19 characters long, so at + 19 is the first character of the value; the
  // erase runs through its closing quote.
  for (size_t at; (at = xml.find(" table:style-name=\"")) != std::string::npos;)
    xml.erase(at, xml.find('"', at + 19) + 1 - at);
  // 27 is the length of the whole attribute with its leading space.
  for (size_t at; (at = xml.find(" office:value-type=\"string\"")) != std::string::npos;)
    xml.erase(at, 27);
  return xml;
}

TEST(ods_cells, rows_and_columns_between_cells_are_repeated_empty_ones) {
  struct Case {
    const char* what;
    std::vector<Cell> cells;
    const char* xml;
  };
  // Rows and columns count from 0, so (1, 2) is C2. A gap of one is written without a repeat
  // attribute; between rows 0 and 4 lie 4 - 0 - 1 = 3 empty rows.
  const Case cases[] = {
      {"no cells: one empty row", {}, "<table:table-row><table:table-cell/></table:table-row>"},
      {"A1",
       {textCell("a", 0, 0)},
       "<table:table-row><table:table-cell><text:p>a</text:p>"
       "</table:table-cell></table:table-row>"},
      {"C2: one empty row, two empty cells",
       {textCell("c", 1, 2)},
       "<table:table-row><table:table-cell/></table:table-row><table:table-row>"
       "<table:table-cell table:number-columns-repeated=\"2\"/><table:table-cell><text:p>c</text:p>"
       "</table:table-cell></table:table-row>"},
      {"A1 then A5 and C5: three empty rows; an empty text is no cell",
       {textCell("a", 0, 0), textCell("", 4, 0), textCell("b", 4, 1), textCell("c", 4, 3)},
       "<table:table-row><table:table-cell><text:p>a</text:p></table:table-cell></table:table-row>"
       "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell/></table:table-row>"
       "<table:table-row><table:table-cell/><table:table-cell><text:p>b</text:p></table:table-cell>"
       "<table:table-cell/><table:table-cell><text:p>c</text:p></table:table-cell>"
       "</table:table-row>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sc5convert::OdsSheetState state;
    EXPECT_EQ(shape(xmlOf(c.cells, state)), c.xml);
  }
}

TEST(ods_cells, a_run_rendered_from_the_state_at_its_start_continues_the_rows) {
  // Rows 0 and 3 hold two cells each, so a cut can fall inside a row as well as between rows.
  const std::vector<Cell> cells = {textCell("a", 0, 1), textCell("b", 0, 4), numberCell(2, 3, 0),
                                   numberCell(3, 3, 2), textCell("d", 7, 7)};
  sc5convert::OdsSheetState whole;
  const std::string expected = xmlOf(cells, whole);
  // cut goes up to cells.size() itself, so the first and the second run are each empty once.
  for (size_t cut = 0; cut <= cells.size(); ++cut) {
    SCOPED_TRACE(cut);
    sc5convert::OdsSheetState state;
    // Two renderers, so whatever the second run needs from the first must come through the state.
    sc5convert::OdsCells first = renderer(), second = renderer();
    std::string xml;
    sc5convert::OdsSheetState atCut = state;
    // pass moves the state over the first run's cells without writing XML, so the second run can
    // start without the first one's output.
    for (size_t i = 0; i < cut; ++i) sc5convert::OdsCells::pass(cells[i], atCut);
    for (size_t i = 0; i < cut; ++i) first.append(xml, cells[i], state);
    for (size_t i = cut; i < cells.size(); ++i) second.append(xml, cells[i], atCut);
    // One call closes the rows for both runs. When the second run is empty, atCut has been through
    // pass alone and must still close the row the first run left open.
    sc5convert::OdsCells::endRows(xml, atCut);
    EXPECT_EQ(xml, expected);
    EXPECT_EQ(state.taken | atCut.taken, whole.taken);
  }
}

TEST(ods_cells, paragraphs_keep_their_spaces_and_escape_markup) {
  struct Case {
    const char* text;
    const char* paragraph;
  };
  // A space at either end becomes text:s, and so does each one after the first in a run, since ODF
  // readers collapse plain spaces. Quotes need no escape in element text; control character 7,
  // which XML 1.0 forbids, becomes U+FFFD.
  const Case cases[] = {
      {"plain words", "plain words"},         {" lead", "<text:s/>lead"},
      {"trail ", "trail<text:s/>"},           {"a  b", "a <text:s/>b"},
      {"   ", "<text:s/><text:s/><text:s/>"}, {"x & <y> \"q\"", "x &amp; &lt;y&gt; \"q\""},
      {"tab\there", "tab<text:tab/>here"},    {"line\nbreak", "line<text:line-break/>break"},
      {"bell\x07", "bell\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    sc5convert::OdsSheetState state;
    std::string xml;
    renderer().append(xml, textCell(c.text, 0, 0), state);
    const size_t start = xml.find("<text:p>") + 8;
    EXPECT_EQ(xml.substr(start, xml.find("</text:p>") - start), c.paragraph);
  }
}

TEST(ods_cells, values_and_the_texts_they_show) {
  const sc5host::Display date{FxDisplayDate, FX_DATE_DAY_MONTH_YEAR_FLAGS,
                              FX_DATE_DAY_MONTH_YEAR_PARAM};
  const sc5host::Display clock{FxDisplayTime, FX_TIME_HOURS_MINUTES_SECONDS_FLAGS, FX_TIME_PARAM};
  struct Case {
    const char* what;
    double value;
    sc5host::Display display;
    const char* attributes;  // from office:value-type on, and the paragraph
  };
  // 0.1 + 0.2 needs 17 digits to read back as the same double, while the text shows 0.3. A
  // fraction of a day is a time: 0.75 is 18:00, and 0.5 + 1/86400 is one second past noon. 1e7
  // days is some 27,000 years, so the number is written instead of a date.
  const Case cases[] = {
      {"general",
       1234.5678,
       {},
       "office:value-type=\"float\" office:value=\"1234.5678\"><text:p>1234.5678"},
      {"shortest, not 15 digits",
       0.1 + 0.2,
       {},
       "office:value-type=\"float\" office:value=\"0.30000000000000004\"><text:p>0.3"},
      {"date", 32874, date,
       "office:value-type=\"date\" office:date-value=\"1990-01-01\"><text:p>01-Jan-1990"},
      {"date and time", 32874.75, date,
       "office:value-type=\"date\" office:date-value=\"1990-01-01T18:00:00\"><text:p>01-Jan-1990"},
      {"time", 0.5 + 1.0 / 86400, clock,
       "office:value-type=\"time\" office:time-value=\"PT12H00M01S\"><text:p>12:00:01"},
      {"a date off the calendar is its number", 1e7, date,
       "office:value-type=\"float\" office:value=\"1e+07\"><text:p>1e+07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sc5convert::OdsSheetState state;
    state.dateBase = kDateBase;
    std::string xml;
    renderer().append(xml, numberCell(c.value, 0, 0, c.display), state);
    const size_t start = xml.find("office:value-type");
    EXPECT_EQ(xml.substr(start, xml.find("</text:p>") - start), c.attributes);
  }
}

TEST(ods_cells, a_date_off_the_calendar_takes_the_general_style) {
  const sc5host::Display date{FxDisplayDate, FX_DATE_DAY_MONTH_YEAR_FLAGS,
                              FX_DATE_DAY_MONTH_YEAR_PARAM};
  const auto styleOf = [](const Cell& cell) {
    sc5convert::OdsSheetState state;
    std::string xml;
    renderer().append(xml, cell, state);
    const size_t start = xml.find("table:style-name=");
    return xml.substr(start, xml.find(' ', start) - start);
  };
  EXPECT_EQ(styleOf(numberCell(1e7, 0, 0, date)), styleOf(numberCell(1e7, 0, 0)));
  // Without this check, one style shared by all cells would pass the line above.
  EXPECT_NE(styleOf(numberCell(32874, 0, 0, date)), styleOf(numberCell(32874, 0, 0)));
}

TEST(ods_cells, special_values_are_their_markers) {
  Cell error;
  error.kind = CellKind::Error;
  // Infinity comes in as the value of a number cell, the error as a kind of its own; both must end
  // as string cells showing a marker.
  Cell infinite = numberCell(std::numeric_limits<double>::infinity(), 0, 1);
  sc5convert::OdsSheetState state;
  const std::string xml = xmlOf({error, infinite}, state);
  EXPECT_NE(xml.find("office:value-type=\"string\"><text:p>#ERR</text:p>"), std::string::npos);
  EXPECT_NE(xml.find("office:value-type=\"string\"><text:p>#INF</text:p>"), std::string::npos);
}

}  // namespace
