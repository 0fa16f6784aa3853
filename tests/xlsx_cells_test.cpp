// Sheet XML of cells: every double written reads back as the same double,
// texts are escaped as workbook texts are, rows open and close around their
// cells, styles are numbered in the order cells first take them, and the
// range of the written cells is kept.
#include "xlsx_cells.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

#include "sc5filter.h"

namespace {

using sc5host::Cell;
using sc5host::CellKind;

Cell numberCell(double value, int32_t row = 0, int32_t column = 0, sc5host::Display display = {}) {
  Cell cell;
  cell.kind = CellKind::Number;
  cell.row = row;
  cell.column = column;
  cell.value = value;
  cell.display = display;
  cell.alignment = FxAlignRight;
  return cell;
}

Cell textCell(std::string_view text, int32_t row = 0, int32_t column = 0,
              uint32_t alignment = FxAlignLeft) {
  Cell cell;
  cell.kind = CellKind::Text;
  cell.row = row;
  cell.column = column;
  cell.text = text;
  cell.alignment = alignment;
  return cell;
}

std::string xmlOf(const std::vector<Cell>& cells, sc5view::XlsxSheetState& state) {
  sc5view::XlsxCells renderer(sc5host::Encoding::Cp437);
  std::string xml;
  for (const Cell& cell : cells) renderer.append(xml, cell, state);
  sc5view::XlsxCells::endRow(xml, state);
  return xml;
}

// What a cell's <v> holds.
std::string_view valueText(std::string_view xml) {
  const size_t start = xml.find("<v>") + 3;
  return xml.substr(start, xml.find("</v>") - start);
}

TEST(xlsx_cells, every_double_reads_back_as_itself) {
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
    const double value = std::bit_cast<double>(random());
    if (std::isfinite(value)) values.push_back(value);
  }
  // Numbers as ledgers hold them: cents, and quotients of them.
  for (int i = 0; i < 100000; ++i)
    values.push_back(static_cast<double>(random() % 10000000) / 100 / (1 + random() % 21));
  sc5view::XlsxCells renderer(sc5host::Encoding::Cp437);
  sc5view::XlsxSheetState state;
  int differing = 0;
  for (const double value : values) {
    std::string xml;
    renderer.append(xml, numberCell(value), state);
    const std::string_view text = valueText(xml);
    double back = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), back);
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
    std::string_view file;  // the file's bytes (code page 437)
    const char* xml;        // the <t> element written
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sc5view::XlsxSheetState state;
    const std::string xml = xmlOf({textCell(c.file)}, state);
    EXPECT_EQ(xml, std::string("<row r=\"1\"><c r=\"A1\" s=\"1\" t=\"inlineStr\"><is>") + c.xml +
                       "</is></c></row>");
  }
}

TEST(xlsx_cells, rows_styles_and_range) {
  const sc5host::Display fixed2{FxDisplayFixed, 0, 2};
  sc5view::XlsxSheetState state;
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
  EXPECT_EQ(xml,
            "<row r=\"2\"><c r=\"B2\" s=\"1\" t=\"inlineStr\"><is><t>x</t></is></c>"
            "<c r=\"C2\" s=\"2\"><v>2.5</v></c><c r=\"D2\" s=\"2\"><v>7</v></c></row>"
            "<row r=\"12\"><c r=\"C12\" s=\"3\" t=\"inlineStr\"><is><t>*</t></is></c>"
            "<c r=\"D12\" s=\"4\" t=\"inlineStr\"><is><t>#NAN</t></is></c>"
            "<c r=\"E12\" s=\"4\" t=\"inlineStr\"><is><t>-#INF</t></is></c></row>");
  ASSERT_EQ(state.styles.size(), 4u);
  EXPECT_EQ(sc5host::workbookFormat(state.styles[1].number), "0.00");
  EXPECT_EQ(state.styles[2].horizontal, sc5view::Horizontal::Fill);
  EXPECT_EQ(sc5host::workbookFormat(state.styles[3].number), "General");
  EXPECT_EQ(state.cells, 8u);
  EXPECT_EQ(sc5view::XlsxCells::range(state), "B2:E12");
}

TEST(xlsx_cells, a_run_rendered_from_the_state_at_its_start_continues_the_row) {
  const std::vector<Cell> cells = {textCell("a", 0, 0), textCell("b", 0, 1), textCell("c", 0, 2),
                                   textCell("d", 2, 0, FxAlignRight)};
  sc5view::XlsxSheetState whole;
  const std::string expected = xmlOf(cells, whole);
  for (size_t cut = 0; cut <= cells.size(); ++cut) {
    SCOPED_TRACE(cut);
    sc5view::XlsxSheetState state;
    sc5view::XlsxCells tracker(sc5host::Encoding::Cp437), first(sc5host::Encoding::Cp437),
        second(sc5host::Encoding::Cp437);
    std::string xml;
    sc5view::XlsxSheetState atCut = state;
    for (size_t i = 0; i < cut; ++i) tracker.pass(cells[i], atCut);
    for (size_t i = 0; i < cut; ++i) first.append(xml, cells[i], state);
    for (size_t i = cut; i < cells.size(); ++i) second.append(xml, cells[i], atCut);
    sc5view::XlsxCells::endRow(xml, atCut);
    EXPECT_EQ(xml, expected);
    EXPECT_EQ(atCut.styles.size(), whole.styles.size());
    EXPECT_EQ(sc5view::XlsxCells::range(atCut), sc5view::XlsxCells::range(whole));
  }
}

}  // namespace
