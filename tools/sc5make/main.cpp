// sc5make: builds a SuperCalc 5 file from a readable description, one
// record a line.  The shipped examples are made with it.
//
//   file ROWS COLUMNS                 the file's dimensions
//   sheet                             starts a sheet
//   dimensions ROWS COLUMNS           the sheet's own dimensions
//   options SECONDARY                 the sheet's secondary format byte
//   defaults WIDTH FORM FORMAT        default width, form (1 byte, 0x80 code), format
//   column COL WIDTH [FORMAT]         a column's width and format (byte form)
//   row N [FORMAT]                    starts row N (1-based)
//   COL KIND VALUE [fmt=X] [code]     a cell at column COL (A..IV), or "next" for the
//                                     column after the previous cell; KIND is label,
//                                     repeat (an apostrophe label), text (second text
//                                     form), number, date (a date serial), error or
//                                     infinity
// Texts with spaces are quoted, "" standing for a quote; numbers may be
// written 0x.. in hexadecimal; # starts a comment.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cell_ref.h"
#include "sc5build/builder.h"

using namespace sc5build;

namespace {

[[noreturn]] void fail(int line, const std::string& what) {
  std::fprintf(stderr, "sc5make: line %d: %s\n", line, what.c_str());
  std::exit(1);
}

long number(const std::string& word, int line) {
  try {
    size_t used = 0;
    const long value = std::stol(word, &used, 0);
    if (used == word.size()) return value;
  } catch (const std::exception&) {
  }
  fail(line, "not a number: " + word);
}

int columnOf(const std::string& letters, int line) {
  uint16_t column = 0;
  if (!sc5host::parseColumn(letters, column)) fail(line, "not a column: " + letters);
  return column;
}

// The rest of the line: a quoted text or a single word.
std::string valueOf(std::istringstream& in) {
  in >> std::ws;
  if (in.peek() != '"') {
    std::string word;
    in >> word;
    return word;
  }
  in.get();
  std::string text;
  for (char c; in.get(c);) {
    if (c == '"' && in.peek() != '"') break;
    if (c == '"') in.get();  // "" stands for one quote
    text += c;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sc5make DESCRIPTION OUTPUT\n");
    return 2;
  }
  std::ifstream description(argv[1]);
  if (!description) {
    std::fprintf(stderr, "sc5make: cannot read %s\n", argv[1]);
    return 1;
  }
  FilePlan plan;
  Sheet* sheet = nullptr;
  std::string text;
  for (int line = 1; std::getline(description, text); ++line) {
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '"') quoted = !quoted;
      if (text[i] == '#' && !quoted) {
        text.resize(i);
        break;
      }
    }
    std::istringstream in(text);
    std::string word;
    if (!(in >> word)) continue;
    const auto next = [&] {
      std::string w;
      if (!(in >> w)) fail(line, "missing value after " + word);
      return number(w, line);
    };
    const auto u8 = [&] { return static_cast<uint8_t>(next()); };
    const auto u16 = [&] { return static_cast<uint16_t>(next()); };
    if (word == "file") {
      plan.rows = u16();
      plan.columns = u16();
      continue;
    }
    if (word == "sheet") {
      plan.sheets.emplace_back();
      sheet = &plan.sheets.back();
      continue;
    }
    if (sheet == nullptr) fail(line, "a sheet must start first");
    if (word == "dimensions") {
      const uint16_t rows = u16();
      sheet->layout.push_back(dimensions(rows, u16()));
    } else if (word == "options") {
      sheet->layout.push_back(sheetOptions(u8()));
    } else if (word == "defaults") {
      const uint8_t width = u8(), form = u8();
      sheet->layout.push_back(sheetDefaults(width, form, u8()));
    } else if (word == "column") {
      std::string letters;
      in >> letters;
      const auto column = static_cast<uint16_t>(columnOf(letters, line));
      const uint8_t width = u8();
      std::string format;
      sheet->layout.push_back(
          in >> format ? columnFormat(column, width, static_cast<uint8_t>(number(format, line)))
                       : columnFormat(column, width));
    } else if (word == "row") {
      const auto n = static_cast<uint16_t>(next() - 1);
      std::string format;
      sheet->cells.push_back(in >> format ? row(n, static_cast<uint8_t>(number(format, line)))
                                          : row(n));
    } else {
      const bool implied = word == "next";
      const int column = implied ? 0 : columnOf(word, line);
      std::string kind;
      in >> kind;
      const std::string value = kind == "error" || kind == "infinity" ? "" : valueOf(in);
      CellFormat format;
      for (std::string option; in >> option;) {
        if (option.rfind("fmt=", 0) == 0)
          format.format = static_cast<uint8_t>(number(option.substr(4), line));
        else if (option == "code")
          format.form = 0x10;
        else
          fail(line, "unknown option " + option);
      }
      Bytes body;
      if (kind == "label")
        body = labelBody(value, '"', format);
      else if (kind == "repeat")
        body = labelBody(value, '\'', format);
      else if (kind == "text")
        body = secondTextBody(value, format);
      else if (kind == "number")
        body = numberBody(std::stod(value), format);
      else if (kind == "date")
        body = dateBody(std::stod(value), format);
      else if (kind == "error")
        body = valueBody(ValueBytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 8}, format);
      else if (kind == "infinity")
        body = valueBody(ValueBytes{0, 0, 0, 0, 0, 0, 0xF0, 0x7F, 0, 0}, format);
      else
        fail(line, "unknown cell kind " + kind);
      sheet->cells.push_back(implied ? nextCell(body) : cellAt(static_cast<uint8_t>(column), body));
    }
  }
  const Bytes bytes = build(plan);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
