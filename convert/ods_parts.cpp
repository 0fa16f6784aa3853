// The spreadsheet's XML parts, each made whole once what it lists is known.
// The cell styles are common styles in styles.xml, written at the end, so
// that content.xml streams from its first byte: which styles the cells
// take is known only once every sheet is read.
#include "ods_parts.h"

#include <algorithm>
#include <charconv>

#include "number_format.h"

namespace sc5convert {

namespace {

// Each part built here starts with this, since an XML declaration has to be the very first thing
// in its document.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// Shared by the roots of styles.xml and content.xml; the manifest and meta.xml declare their own.
// The leading space lets it follow the element's name directly, and the caller adds the closing
// bracket.
constexpr std::string_view kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " office:version=\"1.2\"";

// Fill comes out as "start" through the default case; its repeating is written separately, as an
// attribute of the cell properties in odsStylesPart.
const char* textAlign(Horizontal h) {
  switch (h) {
    case Horizontal::Center: return "center";
    case Horizontal::Right: return "end";
    default: return "start";
  }
}

// A column width in characters: that many digits of 7 pixels and 5 pixels
// of padding, at 96 pixels an inch, as the workbook's columns are.
std::string columnWidth(uint32_t characters) {
  char text[32];
  // 9 characters give (9 * 7 + 5) / 96 = 0.70833, written "0.7083in"; the widest, 254, gives
  // "18.5729in".
  const double inches = (static_cast<double>(characters) * 7 + 5) / 96;
  // to_chars writes a point as the decimal separator whatever the locale, which the attribute
  // needs.
  char* end = std::to_chars(text, text + sizeof text, inches, std::chars_format::fixed, 4).ptr;
  return std::string(text, end) + "in";
}

// A date or time pattern (strftime's) as the parts of a data style.
void appendDateParts(std::string& out, const char* pattern) {
  // Literal characters gather here until a field or the pattern's end, so a run of them becomes
  // one text element. "%d/%m/%Y" gives day, text "/", month, text "/", year.
  std::string literal;
  const auto flush = [&] {
    if (literal.empty()) return;
    out += "<number:text>";
    appendAttribute(out, literal);
    out += "</number:text>";
    literal.clear();
  };
  for (const char* p = pattern; *p != '\0'; ++p) {
    // A '%' that ends the pattern is kept as a literal. The test of p[1] also keeps the ++p below
    // from stepping onto the terminator, after which the loop would read past the string.
    if (*p != '%' || p[1] == '\0') {
      literal += *p;
      continue;
    }
    const char* part = nullptr;
    switch (*++p) {
      case 'd': part = "<number:day number:style=\"long\"/>"; break;
      case 'm': part = "<number:month number:style=\"long\"/>"; break;
      case 'b': part = "<number:month number:textual=\"true\"/>"; break;
      case 'Y': part = "<number:year number:style=\"long\"/>"; break;
      case 'y': part = "<number:year/>"; break;
      case 'H': part = "<number:hours number:style=\"long\"/>"; break;
      case 'M': part = "<number:minutes number:style=\"long\"/>"; break;
      case 'S': part = "<number:seconds number:style=\"long\"/>"; break;
      // The continue goes on with the for loop, past the flush: an unknown letter joins the
      // literal run without its '%', so "%%" yields one "%".
      default: literal += *p; continue;
    }
    // The text gathered so far must go out before the field, or the two would change places.
    flush();
    out += part;
  }
  flush();
}

// The one required integer digit keeps the zero before the point, as in 0.50. Grouping is the
// caller's choice: Fixed follows the format's own flag, Currency always groups and Percent never
// does.
void appendNumberPart(std::string& out, const sc5host::NumberFormat& n, bool grouping) {
  out.append("<number:number number:decimal-places=\"").append(std::to_string(n.decimals));
  out += "\" number:min-integer-digits=\"1\"";
  if (grouping) out += " number:grouping=\"true\"";
  out += "/>";
}

// The data style of a number format other than General, named `name`.
std::string dataStyle(const sc5host::NumberFormat& n, const std::string& name) {
  std::string out;
  // Holds the bracket that closes the start tag, so each case puts only its element's name before
  // it.
  const std::string opening = " style:name=\"" + name + "\">";
  switch (n.style) {
    case sc5host::NumberStyle::Fixed:
      out.append("<number:number-style").append(opening);
      appendNumberPart(out, n, n.thousands);
      out += "</number:number-style>";
      break;
    case sc5host::NumberStyle::Currency:
      out.append("<number:currency-style").append(opening);
      out += "<number:currency-symbol>$</number:currency-symbol>";
      appendNumberPart(out, n, true);
      out += "</number:currency-style>";
      break;
    case sc5host::NumberStyle::Percent:
      out.append("<number:percentage-style").append(opening);
      appendNumberPart(out, n, false);
      out += "<number:text>%</number:text></number:percentage-style>";
      break;
    case sc5host::NumberStyle::Scientific:
      out.append("<number:number-style").append(opening);
      out.append("<number:scientific-number number:decimal-places=\"");
      out.append(std::to_string(n.decimals));
      out += "\" number:min-integer-digits=\"1\" number:min-exponent-digits=\"2\"/>";
      out += "</number:number-style>";
      break;
    case sc5host::NumberStyle::Date:
    case sc5host::NumberStyle::Time: {
      const bool date = n.style == sc5host::NumberStyle::Date;
      const char* element = date ? "number:date-style" : "number:time-style";
      out.append("<").append(element).append(opening);
      appendDateParts(out, n.pattern);
      out.append("</").append(element).append(">");
      break;
    }
    case sc5host::NumberStyle::General: break;
  }
  return out;
}

}  // namespace

// The paths listed must match the entry names the writer gives the zip, and the type of "/" is the
// same constant that the mimetype entry stores.
std::string odsManifestPart() {
  std::string out(kDeclaration);
  out +=
      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
      "manifest:version=\"1.2\">";
  out.append("<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" ");
  out.append("manifest:media-type=\"").append(kOdsMimeType).append("\"/>");
  for (const char* part : {"content.xml", "styles.xml", "meta.xml"}) {
    out.append("<manifest:file-entry manifest:full-path=\"").append(part);
    out += "\" manifest:media-type=\"text/xml\"/>";
  }
  out += "</manifest:manifest>";
  return out;
}

std::string odsMetaPart(int64_t created) {
  std::string out(kDeclaration);
  out +=
      "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" office:version=\"1.2\">"
      "<office:meta><meta:generator>sc5view</meta:generator><meta:creation-date>";
  out += utcTime(created);
  out += "</meta:creation-date></office:meta></office:document-meta>";
  return out;
}

// Codes are walked in ascending order, so the result depends only on which styles were taken, not
// on the order in which cells took them.
std::string odsStylesPart(const std::bitset<kStyleCodes>& taken) {
  std::string out(kDeclaration);
  out.append("<office:document-styles").append(kNamespaces).append("><office:styles>");
  // Each format other than General taken gets a data style of its own.
  std::vector<std::string> formats;
  // Kept apart from `out`, which receives the data styles during the same loop, so that every data
  // style precedes the cell styles naming it.
  std::string cells;
  for (uint32_t code = 0; code < kStyleCodes; ++code) {
    if (!taken[code]) continue;
    const CellStyle style = styleOfCode(code);
    const std::string format = sc5host::workbookFormat(style.number);
    std::string dataStyleName;
    if (format != "General") {
      // Formats are compared by their workbook text, so codes differing only in alignment share a
      // data style. If the first two distinct formats became N1 and N2, a later code with the
      // first one's text stops at index 0 and reuses N1, writing nothing new.
      size_t known = 0;
      while (known < formats.size() && formats[known] != format) ++known;
      dataStyleName = "N" + std::to_string(known + 1);
      if (known == formats.size()) {
        formats.push_back(format);
        out += dataStyle(style.number, dataStyleName);
      }
    }
    cells.append("<style:style style:name=\"ce").append(std::to_string(code));
    cells += "\" style:family=\"table-cell\"";
    if (!dataStyleName.empty())
      cells.append(" style:data-style-name=\"").append(dataStyleName).append("\"");
    // With the source "fix" the alignment comes from the paragraph properties below rather than
    // from the type of the cell's value.
    cells += "><style:table-cell-properties style:text-align-source=\"fix\"";
    if (style.horizontal == Horizontal::Fill) cells += " style:repeat-content=\"true\"";
    cells.append("/><style:paragraph-properties fo:text-align=\"");
    cells.append(textAlign(style.horizontal)).append("\"/></style:style>");
  }
  out += cells;
  out += "</office:styles></office:document-styles>";
  return out;
}

// Leaves the spreadsheet element open for the tables; odsContentClosing ends it.
std::string odsContentOpening() {
  std::string out(kDeclaration);
  out.append("<office:document-content").append(kNamespaces);
  // Column styles are automatic styles, which content.xml holds before its
  // tables: one for every width a column can have, as the widths of the
  // sheets to come are not known yet.
  out += "><office:automatic-styles>";
  for (uint32_t width = 1; width <= kMaxColumnWidth; ++width) {
    out.append("<style:style style:name=\"co").append(std::to_string(width));
    out.append("\" style:family=\"table-column\"><style:table-column-properties ");
    out.append("style:column-width=\"").append(columnWidth(width)).append("\"/></style:style>");
  }
  out += "</office:automatic-styles><office:body><office:spreadsheet>";
  return out;
}

std::string_view odsContentClosing() {
  return "</office:spreadsheet></office:body></office:document-content>";
}

// Leaves the table element open: the rows follow, and the caller closes it after them.
std::string odsTableHead(std::string_view name, const std::vector<sc5host::Column>& columns,
                         uint16_t first) {
  std::string out("<table:table table:name=\"");
  appendAttribute(out, name);
  out += "\">";
  // `first` may lie beyond the last column. With 5 columns and `first` 3, one element stands for
  // columns 0 to 2 and two styled ones follow; with 2 columns and `first` 5, it stands for both
  // and the loop adds none.
  const size_t before = std::min<size_t>(first, columns.size());
  if (before > 0)
    out.append("<table:table-column table:number-columns-repeated=\"")
        .append(std::to_string(before))
        .append("\"/>");
  for (size_t c = before; c < columns.size(); ++c) {
    // Only co1 to co254 are defined by odsContentOpening, so a width of 0 takes co1 and one above
    // 254 takes co254 instead of naming a style that does not exist.
    const uint32_t width = std::clamp<uint32_t>(columns[c].width, 1, kMaxColumnWidth);
    out.append("<table:table-column table:style-name=\"co").append(std::to_string(width));
    out += "\"/>";
  }
  // A table has at least one column.
  if (columns.empty()) out += "<table:table-column/>";
  return out;
}

}  // namespace sc5convert
