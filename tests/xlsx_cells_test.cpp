// Sheet XML of cells: every double written reads back as the same double,
// texts are escaped as workbook texts are, rows open and close around their
// cells, every style has its code, and the range of the written cells is
// kept.
#include "xlsx_cells.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string_view>

#include "sc5filter.h"
#include "support/cells.h"

namespace {

using sc5host::Cell;
using sc5host::CellKind;

using sc5test::numberCell;
using sc5test::textCell;

// append closes a row when a cell of another row comes, which leaves the last one open until
// endRow. The state carries the open row, the styles and the range from cell to cell, and the
// caller can look at them afterwards.
std::string xmlOf(const std::vector<Cell>& cells, sc5convert::XlsxSheetState& state) {
  sc5convert::XlsxCells renderer(sc5host::Encoding::Cp437);
  std::string xml;
  for (const Cell& cell : cells) renderer.append(xml, cell, state);
  sc5convert::XlsxCells::endRow(xml, state);
  return xml;
}

// What a cell's <v> holds.
std::string_view valueText(std::string_view xml) {
  // xml must hold a <v>, which numbers have and inline texts do not. The result points into xml
  // and lasts only as long as that string.
  const size_t start = xml.find("<v>") + 3;
  return xml.substr(start, xml.find("</v>") - start);
}

// Numbers as ledgers hold them, and where the short path for few decimals
// meets its limits: whole numbers with trailing zeros (where the
// scientific form is shorter), decimals close to zero, 2^52, ties.
std::vector<double> ledgerValues() {
  // to_chars takes the shorter of the plain and the scientific form, and the plain one on a tie:
  // 1200000 stays, as 1.2e+06 is seven characters too, but 12000000 becomes 1.2e+07. From
  // 4503599627370496 up a double has no fraction.
  std::vector<double> values = {
      1200000,          12000000,  120000000, 1e15,    1e16, 4503599627370495,
      4503599627370496, 0.0001,    0.001,     0.00012, 1e-8, 1.5e-8,
      123456.78901234,  0.1 + 0.2, 1e22,      100,     1e5,  123e5};
  std::mt19937_64 random(9);
  for (int i = 0; i < 300000; ++i) {
    const double cents = static_cast<double>(random() % 100000000) / 100;
    const int scale = static_cast<int>(random() % 12);
    values.push_back(cents);
    values.push_back(-cents / (1 + static_cast<double>(random() % 21)));
    values.push_back(static_cast<double>(random() % 1000000) / std::pow(10.0, scale));
    values.push_back(static_cast<double>(random() % 1000) * std::pow(10.0, scale));
  }
  return values;
}

TEST(xlsx_cells, numbers_are_written_as_the_standard_library_writes_the_shortest) {
  sc5convert::XlsxCells renderer(sc5host::Encoding::Cp437);
  sc5convert::XlsxSheetState state;
  int differing = 0;
  for (const double value : ledgerValues()) {
    std::string xml;
    renderer.append(xml, numberCell(value), state);
    const std::string_view got = valueText(xml);
    // to_chars writes no terminator, so the length comes from the pointer it returns. A double's
    // shortest form takes at most 24 characters, as in -1.7976931348623157e+308.
    char standard[40];
    const std::string_view want(
        standard,
        static_cast<size_t>(std::to_chars(standard, standard + 40, value).ptr - standard));
    // && lets the count rise on a mismatch only. The first five are reported and the rest just
    // counted, as over a million values pass through here.
    if (got != want && ++differing <= 5) ADD_FAILURE() << got << " for " << want;
  }
  EXPECT_EQ(differing, 0);
}

TEST(xlsx_cells, every_double_reads_back_as_itself) {
  // 9007199254740993 is 2^53 + 1, which no double holds, so the literal itself becomes
  // 9007199254740992. The last four are the ends of the range: greatest, lowest, smallest normal
  // and smallest subnormal.
  std::vector<double> values = {0.0,
                                -0.0,
                                11290.864530486688,
                                0.1,
                                1.0 / 3,
                                9007199254740993.0,
                                123456789012345680000.0,
                                1e21,
                                1e-7,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::lowest(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min()};
  std::mt19937_64 random(5);
  while (values.size() < 400000) {
    // Random bits reach every exponent, very large and very small. One pattern in 2,048 is an
    // infinity or a NaN, which is written as text and not as a number, so it is passed over.
    const double value = std::bit_cast<double>(random());
    if (std::isfinite(value)) values.push_back(value);
  }
  // Numbers as ledgers hold them: cents, and quotients of them.
  for (int i = 0; i < 100000; ++i)
    values.push_back(static_cast<double>(random() % 10000000) / 100 / (1 + random() % 21));
  sc5convert::XlsxCells renderer(sc5host::Encoding::Cp437);
  sc5convert::XlsxSheetState state;
  int differing = 0;
  for (const double value : values) {
    std::string xml;
    renderer.append(xml, numberCell(value), state);
    const std::string_view text = valueText(xml);
    double back = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), back);
    // The parse must use up the whole text, or a number with stray characters behind it would
    // pass. Bits are compared because -0.0 == 0.0 holds for the values.
    const bool same = parsed.ptr == text.data() + text.size() &&
                      std::bit_cast<uint64_t>(back) == std::bit_cast<uint64_t>(value);
    if (!same && ++differing <= 5) ADD_FAILURE() << "wrote " << text << " for " << value;
    // A number XML and every workbook reader takes: no inf, nan or hex.
    EXPECT_EQ(text.find_first_not_of("0123456789.e+-"), std::string_view::npos) << text;
  }
  EXPECT_EQ(differing, 0);
}

TEST(xlsx_cells, texts_are_escaped_as_workbook_texts) {
  struct Case {
    const char* what;
    // A view with its own length, as the control character case holds a zero byte, where a C
    // string would end. Its literal is split after \x01 because the b that follows would be read
    // as another hex digit.
    std::string_view file;  // the file's bytes (code page 437)
    const char* xml;        // the <t> element written
  };
  // Workbook readers turn _xHHHH_ into the character of that code, so a text that really says
  // _x0041_ would show as A; writing its first underscore as _x005F_ prevents that. In
  // _x0041_x0042_ the middle underscore ends one escape and begins another, so it is escaped too.
  // Five digits, a capital X or a missing last underscore make no escape.
  const Case cases[] = {
      {"plain", "Budget 1987", "<t>Budget 1987</t>"},
      {"markup", "<&>\"q'", "<t>&lt;&amp;&gt;\"q'</t>"},
      {"control characters",
       std::string_view("a\x01"
                        "b\x1f\x00",
                        5),
       "<t>a_x0001_b_x001F__x0000_</t>"},
      {"carriage return, which XML would turn into a line feed", "cr\rlf", "<t>cr_x000D_lf</t>"},
      {"tab and line feed as they are", "a\tb\nc", "<t>a\tb\nc</t>"},
      {"spaces at the start kept", "  lead", "<t xml:space=\"preserve\">  lead</t>"},
      {"spaces at the end kept", "trail ", "<t xml:space=\"preserve\">trail </t>"},
      {"code page 437 in UTF-8", "\x81\xe1\xfb", "<t>\xc3\xbc\xc3\x9f\xe2\x88\x9a</t>"},
      {"a text that reads as an escape has its underscore escaped", "_x0041_",
       "<t>_x005F_x0041_</t>"},
      {"in lower case and among other text", "a__x00ff_b", "<t>a__x005F_x00ff_b</t>"},
      {"one after another", "_x0041__x0042_", "<t>_x005F_x0041__x005F_x0042_</t>"},
      {"with fewer digits, which some readers decode", "_x1_ _x12_ _x5F_",
       "<t>_x005F_x1_ _x005F_x12_ _x005F_x5F_</t>"},
      {"underscores that begin no escape as they are", "_x004G_ _x_ _x00041_ a_b_ _X0041_",
       "<t>_x004G_ _x_ _x00041_ a_b_ _X0041_</t>"},
      {"two that overlap", "_x0041_x0042_", "<t>_x005F_x0041_x005F_x0042_</t>"},
      {"cut short at the end", "_x0041", "<t>_x0041</t>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sc5convert::XlsxSheetState state;
    const std::string xml = xmlOf({textCell(c.file)}, state);
    EXPECT_EQ(xml, std::string("<row r=\"1\"><c r=\"A1\" s=\"1\" t=\"inlineStr\"><is>") + c.xml +
                       "</is></c></row>");
  }
}

// The workbook style (s) of a style: its code, plus one.
std::string styleOf(sc5host::Display display, sc5convert::Horizontal horizontal) {
  sc5convert::CellStyle style;
  if (display.kind != 0) style.number = sc5host::numberFormat(display);
  style.horizontal = horizontal;
  return std::to_string(sc5convert::styleCode(style) + 1);
}

TEST(xlsx_cells, rows_styles_and_range) {
  using sc5convert::Horizontal;
  const sc5host::Display fixed2{FxDisplayFixed, 0, 2};
  sc5convert::XlsxSheetState state;
  // Shares row 1, column 3 with the number 7 that follows it. Only the number is written, so D2
  // appears once in its row.
  Cell empty;
  empty.row = 1;
  empty.column = 3;
  Cell infinity;
  infinity.kind = CellKind::Infinity;
  infinity.value = -HUGE_VAL;
  infinity.row = 11;
  infinity.column = 4;
  infinity.alignment = FxAlignRight;
  const std::string xml =
      xmlOf({textCell("x", 1, 1), numberCell(2.5, 1, 2, fixed2), empty, numberCell(7, 1, 3, fixed2),
             textCell("", 3, 0), textCell("*", 11, 2, FxAlignRepeat),
             numberCell(NAN, 11, 3, fixed2), infinity},
            state);
  // The NaN is given fixed2 but is expected in the style without a number format: like the
  // infinity it is written as a text, since <v> holds finite numbers only.
  const std::string left = styleOf({}, Horizontal::Left),
                    fixed = styleOf(fixed2, Horizontal::Right),
                    fill = styleOf({}, Horizontal::Fill), right = styleOf({}, Horizontal::Right);
  EXPECT_EQ(xml, "<row r=\"2\"><c r=\"B2\" s=\"" + left +
                     "\" t=\"inlineStr\"><is><t>x</t></is></c><c r=\"C2\" s=\"" + fixed +
                     "\"><v>2.5</v></c><c r=\"D2\" s=\"" + fixed +
                     "\"><v>7</v></c></row><row r=\"12\"><c r=\"C12\" s=\"" + fill +
                     "\" t=\"inlineStr\"><is><t>*</t></is></c><c r=\"D12\" s=\"" + right +
                     "\" t=\"inlineStr\"><is><t>#NAN</t></is></c><c r=\"E12\" s=\"" + right +
                     "\" t=\"inlineStr\"><is><t>-#INF</t></is></c></row>");
  EXPECT_EQ(state.taken.count(), 4u);
  // Counts the cells appended, not those written: the empty cell and the empty text are among the
  // eight, while the XML has six.
  EXPECT_EQ(state.cells, 8u);
  // The empty text in row 3, column 0 opens no row and does not widen the range, which would
  // otherwise begin at column A.
  EXPECT_EQ(sc5convert::XlsxCells::range(state), "B2:E12");
}

TEST(xlsx_cells, every_style_has_a_code_of_its_own) {
  // Code to style and back must give the same code, so no two codes can stand for the same style.
  for (uint32_t code = 0; code < sc5convert::kStyleCodes; ++code)
    EXPECT_EQ(sc5convert::styleCode(sc5convert::styleOfCode(code)), code);
  // Every display the module gives, in every alignment, has the code of a
  // style with its workbook format and alignment.
  std::vector<sc5host::Display> displays;
  // 8 kinds, 17 decimals and 2 flags make 272 displays; 5 dates and 3 times bring them to 280, so
  // four alignments give 1,120 styles to check.
  for (uint32_t kind = 0; kind < 8; ++kind)
    for (uint32_t decimals = 0; decimals < 17; ++decimals)
      for (uint32_t flags : {0u, FX_FLAGS_SEPARATED}) displays.push_back({kind, flags, decimals});
  for (const auto& [flags, param] :
       {std::pair{FX_DATE_DAY_MONTH_YEAR_FLAGS, FX_DATE_DAY_MONTH_YEAR_PARAM},
        {FX_DATE_MONTH_DAY_YEAR_FLAGS, FX_DATE_MONTH_DAY_YEAR_PARAM},
        {FX_DATE_DAY_MONTH_YEAR_DOTTED_FLAGS, FX_DATE_DAY_MONTH_YEAR_DOTTED_PARAM},
        {FX_DATE_YEAR_MONTH_DAY_FLAGS, FX_DATE_YEAR_MONTH_DAY_PARAM},
        {FX_DATE_MONTH_YEAR_FLAGS, FX_DATE_MONTH_YEAR_PARAM}})
    displays.push_back({FxDisplayDate, flags, param});
  for (uint32_t flags : {FX_TIME_HOURS_MINUTES_FLAGS, FX_TIME_HOURS_MINUTES_SECONDS_FLAGS, 7u})
    displays.push_back({FxDisplayTime, flags, FX_TIME_PARAM});
  for (const sc5host::Display& display : displays)
    for (const auto horizontal : {sc5convert::Horizontal::Left, sc5convert::Horizontal::Center,
                                  sc5convert::Horizontal::Right, sc5convert::Horizontal::Fill}) {
      const sc5convert::CellStyle style{sc5host::numberFormat(display), horizontal};
      const uint32_t code = sc5convert::styleCode(style);
      ASSERT_LT(code, sc5convert::kStyleCodes);
      const sc5convert::CellStyle back = sc5convert::styleOfCode(code);
      EXPECT_EQ(sc5host::workbookFormat(back.number), sc5host::workbookFormat(style.number))
          << display.kind << " " << display.flags << " " << display.param;
      EXPECT_EQ(back.horizontal, horizontal);
      EXPECT_EQ(sc5convert::isDateOrTimeCode(code), sc5host::isDateOrTime(style.number));
    }
}

TEST(xlsx_cells, a_run_rendered_from_the_state_at_its_start_continues_the_row) {
  const std::vector<Cell> cells = {textCell("a", 0, 0), textCell("b", 0, 1), textCell("c", 0, 2),
                                   textCell("d", 2, 0, FxAlignRight)};
  sc5convert::XlsxSheetState whole;
  const std::string expected = xmlOf(cells, whole);
  for (size_t cut = 0; cut <= cells.size(); ++cut) {
    SCOPED_TRACE(cut);
    sc5convert::XlsxSheetState state;
    // tracker brings the state up to the cut with pass, writing nothing; first renders the same
    // cells, and second goes on from tracker's state. Runs can thus be rendered apart and joined.
    // At cut 1 second must add B1 without a new <row>; at cut 3 it must close row 1 before it
    // opens row 3.
    sc5convert::XlsxCells tracker(sc5host::Encoding::Cp437), first(sc5host::Encoding::Cp437),
        second(sc5host::Encoding::Cp437);
    std::string xml;
    sc5convert::XlsxSheetState atCut = state;
    for (size_t i = 0; i < cut; ++i) tracker.pass(cells[i], atCut);
    for (size_t i = 0; i < cut; ++i) first.append(xml, cells[i], state);
    for (size_t i = cut; i < cells.size(); ++i) second.append(xml, cells[i], atCut);
    // Only the second run is ended. Ending the first as well would close a row that the second
    // still adds cells to.
    sc5convert::XlsxCells::endRow(xml, atCut);
    EXPECT_EQ(xml, expected);
    EXPECT_EQ(state.taken | atCut.taken, whole.taken);
    // Taken from atCut alone, so pass must widen the range as append does: at cut 4 it has to
    // reach A1:C3 with no cell rendered from that state.
    EXPECT_EQ(sc5convert::XlsxCells::range(atCut), sc5convert::XlsxCells::range(whole));
  }
}

}  // namespace
