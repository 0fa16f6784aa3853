// The package's XML parts, each made whole once what it lists is known.
#include "xlsx_parts.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "sc5filter.h"

namespace sc5convert {

namespace {

// Builds the XML text of the workbook parts and of the frame around a sheet's rows as strings;
// nothing here does output or keeps state between calls. The parts agree by numbering: sheet n is
// sheetn.xml in the content types and in the workbook's relationships, and rIdn ties it to its
// name in the workbook. Styles agree through their codes: styleCode packs a cell's style into a
// number, styleOfCode unpacks it, and stylesPart places code c at index c + 1. For a sheet, the
// XML runs from sheetOpening through an optional sheetDimension, sheetHead and the rows to
// sheetTail.
constexpr std::string_view kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves both as the r: namespace of the workbook and sheets and as the prefix of relationship
// types; the package namespace below is the one a relationships part declares for its own
// elements.
constexpr std::string_view kRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";
// Ends in a dot, as callers append the rest of the type directly.
constexpr std::string_view kOfficeType = "application/vnd.openxmlformats-officedocument.";

// The first number format id a workbook may define (those below are built in).
constexpr int kFirstCustomFormat = 164;

// The default case covers Left as well as a value outside the enumeration, so the attribute is
// always filled.
const char* horizontalName(Horizontal h) {
  switch (h) {
    case Horizontal::Center: return "center";
    case Horizontal::Right: return "right";
    case Horizontal::Fill: return "fill";
    default: return "left";
  }
}

// A column width in characters as the workbook stores it: the width of
// that many digits of the default font (7 pixels each) and its 5 pixels of
// padding, in 1/256 of a digit.
std::string storedWidth(uint32_t characters) {
  // A width of 0 stays 0 instead of getting the 5 pixels of padding.
  double width = 0;
  if (characters > 0) {
    const double pixels = static_cast<double>(characters) * 7 + 5;
    // The cast cuts down to a whole 1/256. For 10 characters: 75 pixels, 75 / 7 * 256 = 2742.86,
    // cut to 2742, stored as 10.7109375.
    width = static_cast<double>(static_cast<uint32_t>(pixels / 7 * 256)) / 256;
  }
  char text[32];
  // to_chars writes the shortest digits that read back as the same double, whatever the locale,
  // and adds no terminator, so the string is built from the two pointers.
  const auto end = std::to_chars(text, text + sizeof text, width).ptr;
  return std::string(text, end);
}

}  // namespace

// Apostrophes pass unchanged, so an attribute filled through this must be put in double quotes, as
// the parts here do. The text is appended to what `out` already holds.
void appendAttribute(std::string& out, std::string_view text) {
  for (const char c : text) switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
}

std::string utcTime(int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds time{std::chrono::seconds{seconds}};
  // floor rounds towards the past, so the clock time stays within 0 to 24 hours before 1970 too:
  // -1 second is 23:59:59 on 31 December 1969, where truncation would give day 0 and a negative
  // time.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<std::chrono::seconds> clock{time - day};
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

std::string contentTypesPart(size_t sheets) {
  std::string out(kDeclaration);
  out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  out += "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.";
  out += "relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  // Adds one part's type. The part name starts with a slash here, unlike the relationships'
  // targets, which are relative. Parts without such an entry fall under the two extension defaults
  // above.
  const auto override = [&](const std::string& part, std::string_view type) {
    out.append("<Override PartName=\"").append(part).append("\" ContentType=\"");
    out.append(type).append("\"/>");
  };
  override("/docProps/app.xml", std::string(kOfficeType) + "extended-properties+xml");
  override("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
  override("/xl/styles.xml", std::string(kOfficeType) + "spreadsheetml.styles+xml");
  override("/xl/workbook.xml", std::string(kOfficeType) + "spreadsheetml.sheet.main+xml");
  for (size_t i = 1; i <= sheets; ++i)
    override("/xl/worksheets/sheet" + std::to_string(i) + ".xml",
             std::string(kOfficeType) + "spreadsheetml.worksheet+xml");
  out += "</Types>";
  return out;
}

// Names the three parts a reader reaches from the package's root. The core properties' type is
// built on the package namespace, the other two on the office one; mixing them up would leave the
// part unrecognized.
std::string rootRelationshipsPart() {
  std::string out(kDeclaration);
  out.append("<Relationships xmlns=\"").append(kPackageRelationships).append("\">");
  out.append("<Relationship Id=\"rId1\" Type=\"").append(kRelationships);
  out.append("/officeDocument\" Target=\"xl/workbook.xml\"/>");
  out.append("<Relationship Id=\"rId2\" Type=\"").append(kPackageRelationships);
  out.append("/metadata/core-properties\" Target=\"docProps/core.xml\"/>");
  out.append("<Relationship Id=\"rId3\" Type=\"").append(kRelationships);
  out.append("/extended-properties\" Target=\"docProps/app.xml\"/>");
  out += "</Relationships>";
  return out;
}

std::string workbookPart(const std::vector<std::string>& sheetNames) {
  std::string out(kDeclaration);
  out.append("<workbook xmlns=\"").append(kMain).append("\" xmlns:r=\"");
  out.append(kRelationships).append("\">");
  out += "<workbookPr/><bookViews><workbookView/></bookViews><sheets>";
  for (size_t i = 0; i < sheetNames.size(); ++i) {
    // Numbered from 1 and used for both sheetId and r:id. The latter must name the same sheet in
    // workbookRelationshipsPart, which counts in the same way.
    const std::string id = std::to_string(i + 1);
    out += "<sheet name=\"";
    appendAttribute(out, sheetNames[i]);
    out.append("\" sheetId=\"").append(id).append("\" r:id=\"rId").append(id).append("\"/>");
  }
  // fullCalcOnLoad asks the application to calculate the workbook when it opens it.
  out += "</sheets><calcPr fullCalcOnLoad=\"1\"/></workbook>";
  return out;
}

std::string workbookRelationshipsPart(size_t sheets) {
  std::string out(kDeclaration);
  out.append("<Relationships xmlns=\"").append(kPackageRelationships).append("\">");
  for (size_t i = 1; i <= sheets; ++i) {
    const std::string n = std::to_string(i);
    out.append("<Relationship Id=\"rId").append(n).append("\" Type=\"").append(kRelationships);
    out.append("/worksheet\" Target=\"worksheets/sheet").append(n).append(".xml\"/>");
  }
  // The styles take the id after the last sheet's, so that the sheets keep rId1 onwards: with 3
  // sheets the styles are rId4.
  out.append("<Relationship Id=\"rId").append(std::to_string(sheets + 1));
  out.append("\" Type=\"").append(kRelationships).append("/styles\" Target=\"styles.xml\"/>");
  out += "</Relationships>";
  return out;
}

namespace {

// The displays of the date and time styles, one each, in their codes'
// order; the last date stands for every other (ISO 8601).
constexpr sc5host::Display kDateDisplays[] = {
    {FxDisplayDate, FX_DATE_DAY_MONTH_YEAR_FLAGS, FX_DATE_DAY_MONTH_YEAR_PARAM},
    {FxDisplayDate, FX_DATE_MONTH_DAY_YEAR_FLAGS, FX_DATE_MONTH_DAY_YEAR_PARAM},
    {FxDisplayDate, FX_DATE_DAY_MONTH_YEAR_DOTTED_FLAGS, FX_DATE_DAY_MONTH_YEAR_DOTTED_PARAM},
    {FxDisplayDate, FX_DATE_YEAR_MONTH_DAY_FLAGS, FX_DATE_YEAR_MONTH_DAY_PARAM},
    {FxDisplayDate, FX_DATE_MONTH_YEAR_FLAGS, FX_DATE_MONTH_YEAR_PARAM},
    {FxDisplayDate, 0, 0},
    {FxDisplayTime, FX_TIME_HOURS_MINUTES_FLAGS, FX_TIME_PARAM},
    {FxDisplayTime, FX_TIME_HOURS_MINUTES_SECONDS_FLAGS, FX_TIME_PARAM},
};
// The number of Horizontal's values. Alignment is the lowest digit of a code, in base 4, so
// another alignment would shift every code and change kStyleCodes.
constexpr uint32_t kHorizontals = 4;
constexpr uint32_t kFirstDateCode = kHorizontals;
// 4 + 8 * 4 = 36, with 8 the entries of kDateDisplays. isDateOrTimeCode in the header has 4 and 36
// written out and must change along with these.
constexpr uint32_t kFirstFixedCode = kFirstDateCode + 8 * kHorizontals;
// The fixed-point styles, in their codes' order.
constexpr sc5host::NumberStyle kFixedStyles[] = {
    sc5host::NumberStyle::Fixed, sc5host::NumberStyle::Currency, sc5host::NumberStyle::Percent,
    sc5host::NumberStyle::Scientific};

}  // namespace

// Codes fall into three blocks: 0 to 3 General, 4 to 35 dates and times, 36 to 547 fixed-point.
// The last block has room for decimals 0 to 15 only; more would give a code outside the bitset of
// kStyleCodes.
uint32_t styleCode(const CellStyle& style) {
  const auto h = static_cast<uint32_t>(style.horizontal);
  const sc5host::NumberFormat& n = style.number;
  if (sc5host::isDateOrTime(n)) {
    uint32_t i = 0;
    // Formats are matched by their workbook text, so displays written alike share a code. Only the
    // first seven are compared; index 7 is what remains when none of them matches.
    while (i < 7 && std::string_view(sc5host::numberFormat(kDateDisplays[i]).workbook) !=
                        std::string_view(n.workbook))
      ++i;
    return kFirstDateCode + i * kHorizontals + h;
  }
  uint32_t fixed = 0;
  while (fixed < 4 && kFixedStyles[fixed] != n.style) ++fixed;
  // Decimals and thousands are dropped here, so General numbers differ in code by alignment alone.
  if (fixed == 4) return h;  // General
  const auto decimals = static_cast<uint32_t>(n.decimals);
  // Percent with 2 decimals, no thousands, aligned right: ((2 * 4 + 2) * 2 + 0) * 4 + 2 = 82, and
  // 36 + 82 = 118.
  return kFirstFixedCode + ((decimals * 4 + fixed) * 2 + (n.thousands ? 1 : 0)) * kHorizontals + h;
}

// Undoes styleCode digit by digit, so the two must change together. The block starts 4 and 36 are
// multiples of 4, which is why code % 4 gives the alignment in every block.
CellStyle styleOfCode(uint32_t code) {
  CellStyle style;
  style.horizontal = static_cast<Horizontal>(code % kHorizontals);
  if (code < kFirstDateCode) return style;
  if (code < kFirstFixedCode) {
    style.number = sc5host::numberFormat(kDateDisplays[(code - kFirstDateCode) / kHorizontals]);
    return style;
  }
  // The division drops the alignment. For 118: 82 / 4 = 20, so no thousands (20 % 2), style 20 / 2
  // % 4 = 2, which is Percent, and 20 / 8 = 2 decimals.
  const uint32_t rest = (code - kFirstFixedCode) / kHorizontals;
  style.number.thousands = rest % 2 != 0;
  style.number.style = kFixedStyles[rest / 2 % 4];
  style.number.decimals = static_cast<int>(rest / 8);
  return style;
}

std::string stylesPart(const std::bitset<kStyleCodes>& taken) {
  // One past the highest code, or 0 if no cell took a style; then only the default is written.
  uint32_t styles = 0;  // up to the highest code taken
  for (uint32_t code = 0; code < kStyleCodes; ++code)
    if (taken[code]) styles = code + 1;
  // Each format other than General taken gets an id of its own, in order.
  std::vector<std::string> formats;
  // 0 is the built-in id of General and stays for codes that get no format of their own.
  std::vector<int> formatOf(styles, 0);
  for (uint32_t code = 0; code < styles; ++code) {
    if (!taken[code]) continue;
    const std::string format = sc5host::workbookFormat(styleOfCode(code).number);
    if (format == "General") continue;
    size_t known = 0;
    while (known < formats.size() && formats[known] != format) ++known;
    // Codes that differ only in alignment have the same format text and share its id: the first
    // format gets 164, the next 165.
    if (known == formats.size()) formats.push_back(format);
    formatOf[code] = kFirstCustomFormat + static_cast<int>(known);
  }
  std::string out(kDeclaration);
  out.append("<styleSheet xmlns=\"").append(kMain).append("\">");
  // Left out when there are no formats, and placed before the fonts because the schema fixes the
  // order of these elements.
  if (!formats.empty()) {
    out.append("<numFmts count=\"").append(std::to_string(formats.size())).append("\">");
    for (size_t i = 0; i < formats.size(); ++i) {
      out.append("<numFmt numFmtId=\"").append(std::to_string(kFirstCustomFormat + i));
      out += "\" formatCode=\"";
      appendAttribute(out, formats[i]);
      out += "\"/>";
    }
    out += "</numFmts>";
  }
  // The single font, border and base style that every xf below refers to as 0. Spreadsheet
  // applications reserve the first two fills for none and gray125, so both are present.
  out +=
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
      "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill>"
      "<patternFill patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/>"
      "<right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count=\"1\"><xf "
      "numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
  constexpr std::string_view kDefault =
      "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
  // One more than the codes, for the default at index 0. If 118 is the only code taken, 120 are
  // written and its style is at index 119.
  out.append("<cellXfs count=\"").append(std::to_string(styles + 1)).append("\">");
  out += kDefault;
  for (uint32_t code = 0; code < styles; ++code) {
    if (!taken[code]) {
      // Holds the place of a code not taken; without it the later styles would move down and cells
      // would show the wrong ones.
      out += kDefault;
      continue;
    }
    out.append("<xf numFmtId=\"").append(std::to_string(formatOf[code]));
    out += "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"";
    if (formatOf[code] != 0) out += " applyNumberFormat=\"1\"";
    out.append(" applyAlignment=\"1\"><alignment horizontal=\"");
    out.append(horizontalName(styleOfCode(code).horizontal)).append("\"/></xf>");
  }
  out +=
      "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
      "</cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
  return out;
}

// The time comes from the caller and not from the clock, so the same `created` gives the same
// bytes.
std::string corePropertiesPart(int64_t created) {
  const std::string time = utcTime(created);
  std::string out(kDeclaration);
  out +=
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
      "core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\""
      "http://purl.org/dc/terms/\" xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\""
      "http://www.w3.org/2001/XMLSchema-instance\">";
  out.append("<dcterms:created xsi:type=\"dcterms:W3CDTF\">").append(time);
  out.append("</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">").append(time);
  out += "</dcterms:modified></cp:coreProperties>";
  return out;
}

std::string appPropertiesPart(const std::vector<std::string>& sheetNames) {
  const std::string count = std::to_string(sheetNames.size());
  std::string out(kDeclaration);
  out +=
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "extended-properties\" xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "docPropsVTypes\"><Application>sc5view</Application><HeadingPairs><vt:vector size=\"2\" "
      "baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant>"
      "<vt:i4>";
  // The count stands both in the heading pair and as the size of the titles' vector, and must
  // equal the number of names that follow.
  out.append(count).append("</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts>");
  out.append("<vt:vector size=\"").append(count).append("\" baseType=\"lpstr\">");
  for (const std::string& name : sheetNames) {
    out += "<vt:lpstr>";
    appendAttribute(out, name);
    out += "</vt:lpstr>";
  }
  out += "</vt:vector></TitlesOfParts></Properties>";
  return out;
}

// Leaves the worksheet element open for sheetTail to close. The writer calls this again at a
// sheet's end to overwrite the opening in place, so the bytes must be the same on each call.
std::string sheetOpening() {
  std::string out(kDeclaration);
  out.append("<worksheet xmlns=\"").append(kMain).append("\" xmlns:r=\"");
  out.append(kRelationships).append("\">");
  return out;
}

std::string sheetDimension(std::string_view range) {
  // Padded inside the tag, so that every range takes the same bytes.
  std::string out("<dimension ref=\"");
  out.append(range).append("\"");
  // "A1" gets 13 spaces and "B2:E12" gets 9, so the real range fits exactly over the placeholder.
  // The min keeps the unsigned subtraction from wrapping for a range over 15 characters, which
  // gets no padding.
  out.append(kDimensionRoom - std::min(range.size(), kDimensionRoom), ' ');
  out += "/>";
  return out;
}

std::string sheetHead(const std::vector<sc5host::Column>& columns, uint16_t first, bool selected) {
  std::string out("<sheetViews><sheetView ");
  if (selected) out += "tabSelected=\"1\" ";
  out += "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
  // An empty cols element is not valid, so it is left out when no column remains from `first` on.
  if (columns.size() > first) {
    out += "<cols>";
    for (size_t c = first; c < columns.size(); ++c) {
      // The workbook counts columns from 1. They keep their places in the sheet: with `first` 2
      // and 5 columns, 3, 4 and 5 are written.
      const std::string n = std::to_string(c + 1);
      out.append("<col min=\"").append(n).append("\" max=\"").append(n).append("\" width=\"");
      out.append(storedWidth(columns[c].width)).append("\" customWidth=\"1\"/>");
    }
    out += "</cols>";
  }
  // Left open for the rows; sheetTail closes it, after the writer has ended the last row.
  out += "<sheetData>";
  return out;
}

std::string_view sheetTail() {
  // A view of a literal, valid for the whole run of the program.
  return "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
         "header=\"0.3\" footer=\"0.3\"/></worksheet>";
}

}  // namespace sc5convert
