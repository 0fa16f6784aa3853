// Writing a file's description as JSON.
#include "description_json.h"

#include <algorithm>
#include <cstdio>

#include "calendar.h"
#include "cell_ref.h"

namespace sc5convert {

// Builds JSON by appending to a string, with no tree in between. Values reach field already in
// JSON form, texts through quoted, and field leaves a comma after each, so an object's last member
// has to be written without it. descriptionJson writes the file's members and then the chosen
// sheets, compactly; indentedJson can respace that finished text, since it needs to know only
// strings and nesting depth. Bytes from 0x80 up pass through appendJsonString unchanged, so the
// caller settles the text's encoding.
void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

namespace {

// `value` goes in as it stands: a number, null, a nested object or an already quoted text. `name`
// is not escaped either, so it must hold no quote, backslash or control character.
void field(std::string& out, const char* name, const std::string& value) {
  out += '"';
  out += name;
  out += "\":";
  out += value;
  out += ',';
}

std::string quoted(std::string_view text) {
  std::string out;
  appendJsonString(out, text);
  return out;
}

// A sheet's last row or column as a number from 1 (rows) and as its
// heading (columns), null where nothing is there.
std::string lastColumnName(int32_t columns) {
  // `columns` is a count, while columnHeading takes a 0-based index.
  return columns > 0 ? quoted(sc5host::columnHeading(columns - 1)) : "null";
}

std::string isoDate(const sc5host::CivilDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", date.year, date.month, date.day);
  return text;
}

}  // namespace

std::string quotedJson(std::string_view text) { return quoted(text); }

std::string descriptionJson(const std::string& file, const sc5host::FileDescription& d,
                            const DescriptionOptions& options) {
  std::string out = "{";
  field(out, "file", quoted(file == "-" ? "(standard input)" : file));
  field(out, "size", std::to_string(d.size));
  field(out, "sha256", d.sha256.empty() ? "null" : quoted(d.sha256));
  field(out, "format", quoted("SuperCalc 5"));
  field(out, "sheet_count", std::to_string(d.sheets.size()));
  // A negative cutSheet means the file is not cut; otherwise it is a 0-based index, so 0 is
  // reported as sheet 1.
  field(out, "cut", d.cutSheet >= 0 ? "true" : "false");
  field(out, "cut_in_sheet", d.cutSheet >= 0 ? std::to_string(d.cutSheet + 1) : "null");
  // The emptiness test guards back(). The date base reported is that of the last sheet in the
  // file.
  if (options.info && !d.sheets.empty()) {
    const int32_t base = d.sheets.back().dateBase;
    field(out, "date_base_julian_day", std::to_string(base));
    field(out, "date_serial_61", quoted(isoDate(sc5host::dateOfSerial(61, base))));
  }
  out += "\"sheets\":[";
  bool first = true;
  // The sheets asked for, in the order asked; else every sheet.
  std::vector<const sc5host::SheetDescription*> shown;
  for (const sc5host::SheetDescription& s : d.sheets)
    if (options.sheets.empty()) shown.push_back(&s);
  // The request is the outer loop, so asking for 2 then 0 shows sheet 3 before sheet 1. An index
  // asked twice is shown twice, and one that matches no sheet adds nothing.
  for (const int index : options.sheets)
    for (const sc5host::SheetDescription& s : d.sheets)
      if (s.index == index) shown.push_back(&s);
  for (const sc5host::SheetDescription* sheet : shown) {
    const sc5host::SheetDescription& s = *sheet;
    if (!first) out += ',';
    first = false;
    out += '{';
    field(out, "number", std::to_string(s.index + 1));
    field(out, "name", quoted(sc5host::sheetName(s.index)));
    // The declared last row and column are 0-based indexes, so 9 is written as 10. `rows` and
    // `columns` below are counts, which already equal the last one's number from 1.
    field(out, "declared_last_row", s.declared ? std::to_string(s.declaredLastRow + 1) : "null");
    field(out, "declared_last_column",
          s.declared ? std::to_string(s.declaredLastColumn + 1) : "null");
    field(out, "declared_last_column_name",
          s.declared ? quoted(sc5host::columnHeading(s.declaredLastColumn)) : "null");
    field(out, "last_row", s.rows > 0 ? std::to_string(s.rows) : "null");
    field(out, "last_column", s.columns > 0 ? std::to_string(s.columns) : "null");
    field(out, "last_column_name", lastColumnName(s.columns));
    std::string cells = "{";
    // Kind 0 is left out of the breakdown. The total is taken from storedCells, not summed from
    // the counts written here.
    for (int kind = 1; kind < sc5host::kValueKinds; ++kind)
      field(cells,
            std::string(sc5host::valueKindName(static_cast<sc5host::ValueKind>(kind))).c_str(),
            std::to_string(s.cells[static_cast<size_t>(kind)]));
    cells += "\"total\":" + std::to_string(s.storedCells) + "}";
    field(out, "cells", cells);
    for (const sc5host::EncodingName& e : sc5host::kEncodings)
      if (e.encoding == options.encoding) out += "\"code_page\":" + quoted(e.name);
    out += '}';
  }
  // The line end is added after indenting, so both forms end in exactly one.
  out += "]}";
  return (options.indent ? indentedJson(out) : out) + "\n";
}

// Expects compact, well-formed JSON: spaces outside strings would be copied through. {"a":[]}
// becomes a brace, a line with "a": [] indented by two spaces, and a closing brace on its own
// line.
std::string indentedJson(const std::string& compact) {
  std::string out;
  int depth = 0;
  bool inString = false;
  const auto newline = [&] {
    out += '\n';
    out.append(static_cast<size_t>(2 * depth), ' ');
  };
  for (size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    if (inString) {
      out += c;
      // The byte after a backslash is copied at once, so an escaped quote does not end the string.
      if (c == '\\') {
        out += compact[++i];
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        out += c;
        break;
      case '{':
      case '[':
        out += c;
        // An empty object or array stays on one line and adds no depth; the closing case below
        // recognizes it by the opening bracket still being last in `out`, and takes no depth off.
        if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) break;
        ++depth;
        newline();
        break;
      case '}':
      case ']':
        if (out.back() != '{' && out.back() != '[') {
          --depth;
          newline();
        }
        out += c;
        break;
      case ',':
        out += c;
        newline();
        break;
      case ':': out += ": "; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace sc5convert
