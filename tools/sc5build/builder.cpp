// Encodes records and whole files in the SuperCalc 5 layout.
#include "sc5build/builder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace sc5build {

namespace {

// Low byte first, whatever the host's byte order: 0x1234 is written as 34 12.
void appendU16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// Low half first, which keeps the whole number little-endian: 0x12345678 becomes 78 56 34 12.
void appendU32(Bytes& out, uint32_t value) {
  appendU16(out, static_cast<uint16_t>(value & 0xFFFF));
  appendU16(out, static_cast<uint16_t>(value >> 16));
}

// The content kind fills the high nibble and the secondary format the low one. The mask keeps a
// larger secondary from changing the kind: 0x40 with 0x13 gives 0x43.
uint8_t cellFlags(uint8_t content, const CellFormat& format) {
  return static_cast<uint8_t>(content | (format.secondary & 0x0F));
}

// A cell body of 4 + `rest` bytes with its four leading bytes set.  Bodies
// are sized first and then filled in place: GCC 12 at -O3 warns falsely
// (-Warray-bounds) on inserts into short vectors.
Bytes leading(uint8_t content, const CellFormat& format, size_t rest) {
  // Byte 3 is never set and stays zero. The text bodies also rely on the zero fill for their last
  // byte.
  Bytes body(4 + rest, 0);
  body[0] = cellFlags(content, format);
  body[1] = format.format;
  body[2] = format.form;
  return body;
}

}  // namespace

Bytes encode(const Record& record) {
  Bytes out{record.type};
  const size_t length = record.body.size();
  // One byte holds lengths up to 127; its high bit must stay clear, as that bit marks the two-byte
  // form.
  if (length < 0x80 && !record.longLength) {
    out.push_back(static_cast<uint8_t>(length));
  } else {
    // High seven bits first, then the low byte: 300 is 81 2C, and a forced long form of 5 is 80
    // 05. With 15 bits in all, a body may have at most 32767 bytes.
    out.push_back(static_cast<uint8_t>(0x80 | ((length >> 8) & 0x7F)));
    out.push_back(static_cast<uint8_t>(length & 0xFF));
  }
  out.insert(out.end(), record.body.begin(), record.body.end());
  return out;
}

Bytes encode(const std::vector<Record>& records) {
  Bytes out;
  for (const Record& record : records) {
    const Bytes bytes = encode(record);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

Record dimensions(uint16_t rows, uint16_t columns) {
  Record record{2, {}};
  appendU16(record.body, rows);
  appendU16(record.body, columns);
  return record;
}

Record sheetOptions(uint8_t secondary) { return {3, {0, 0, secondary, 0, 0, 0}}; }

// The body has a fixed size of 42 bytes, with only bytes 36 to 38 filled in and the rest zero.
Record sheetDefaults(uint8_t widthCode, uint8_t form, uint8_t format) {
  Record record{4, Bytes(42, 0)};
  record.body[36] = widthCode;
  record.body[37] = form;
  record.body[38] = format;
  return record;
}

// The longer overloads build on this one and append a byte each, so a body of 3, 4 or 5 bytes
// shows which fields are there.
Record columnFormat(uint16_t column, uint8_t widthCode) {
  Record record{16, {}};
  appendU16(record.body, column);
  record.body.push_back(widthCode);
  return record;
}

Record columnFormat(uint16_t column, uint8_t widthCode, uint8_t format) {
  Record record = columnFormat(column, widthCode);
  record.body.push_back(format);
  return record;
}

Record columnFormat(uint16_t column, uint8_t widthCode, uint8_t format, uint8_t secondary) {
  Record record = columnFormat(column, widthCode, format);
  record.body.push_back(secondary);
  return record;
}

// Extended by the overloads below in the same way, to bodies of 2, 3 or 4 bytes.
Record row(uint16_t number) {
  Record record{17, {}};
  appendU16(record.body, number);
  return record;
}

Record row(uint16_t number, uint8_t format) {
  Record record = row(number);
  record.body.push_back(format);
  return record;
}

Record row(uint16_t number, uint8_t format, uint8_t secondary) {
  Record record = row(number, format);
  record.body.push_back(secondary);
  return record;
}

Record sheetEnd() { return {37, {}}; }

// The column comes first and moves the cell body up by one byte.
Record cellAt(uint8_t column, const Bytes& body) {
  Record record{48, Bytes(1 + body.size(), 0)};
  record.body[0] = column;
  std::copy(body.begin(), body.end(), record.body.begin() + 1);
  return record;
}

// Holds no column, so its place can only follow from the records before it.
Record nextCell(const Bytes& body) { return {50, body}; }

// The prefix is at byte 4, the text follows from byte 5, and the extra byte at the end stays zero
// as its terminator. "Hi" makes 8 bytes.
Bytes labelBody(std::string_view text, char prefix, CellFormat format) {
  Bytes body = leading(0x00, format, 1 + text.size() + 1);
  body[4] = static_cast<uint8_t>(prefix);
  std::copy(text.begin(), text.end(), body.begin() + 5);
  return body;
}

// Like a label but without a prefix: the text starts at byte 4 and still ends in a zero.
Bytes secondTextBody(std::string_view text, CellFormat format) {
  Bytes body = leading(0x50, format, text.size() + 1);
  std::copy(text.begin(), text.end(), body.begin() + 4);
  return body;
}

// The value takes bytes 4 to 13; the tail, empty by default, starts at byte 14.
Bytes valueBody(const ValueBytes& value, CellFormat format, const Bytes& tail) {
  Bytes body = leading(0x40, format, value.size() + tail.size());
  std::copy(value.begin(), value.end(), body.begin() + 4);
  std::copy(tail.begin(), tail.end(), body.begin() + 4 + static_cast<std::ptrdiff_t>(value.size()));
  return body;
}

ValueBytes numberValue(double value, uint8_t valueType) {
  ValueBytes bytes{};
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  // Shifting puts the low byte first on any host. 1.0 gives six zero bytes, then F0 3F; byte 8
  // stays zero and byte 9 takes the value type.
  for (int i = 0; i < 8; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
  bytes[9] = valueType;
  return bytes;
}

Bytes numberBody(double value, CellFormat format) { return valueBody(numberValue(value), format); }

// Differs from a number only in its value type, 2.
Bytes dateBody(double serial, CellFormat format) {
  return valueBody(numberValue(serial, 2), format);
}

Bytes build(const FilePlan& plan) {
  const char signature[] = "SuperCalc90b";
  // The array also holds a terminating zero, so just its first 12 characters are copied.
  Bytes head(signature, signature + 12);
  const Bytes front = encode(dimensions(plan.rows, plan.columns));
  head.insert(head.end(), front.begin(), front.end());
  const Bytes global = encode(plan.global);
  head.insert(head.end(), global.begin(), global.end());

  // The sheets are encoded before the directory because its offsets depend on their sizes.
  std::vector<Bytes> sheets;
  for (const Sheet& sheet : plan.sheets) {
    Bytes bytes = encode(sheet.layout);
    const Bytes cells = encode(sheet.cells);
    bytes.insert(bytes.end(), cells.begin(), cells.end());
    if (sheet.end) {
      const Bytes end = encode(sheetEnd());
      bytes.insert(bytes.end(), end.begin(), end.end());
    }
    sheets.push_back(std::move(bytes));
  }

  Record directory{33, {}};
  // A directory of zeros has the same size as the real one, length bytes included: 6 bytes for one
  // sheet, but 131 for 32, where the 128-byte body needs the long form.
  const size_t directorySize = encode(Record{33, Bytes(4 * plan.sheets.size())}).size();
  // Offsets count from the start of the file. With one sheet and no global records, the signature
  // takes 12 bytes, the dimensions 6 and the directory 6, so the sheet starts at 24.
  uint32_t offset = static_cast<uint32_t>(head.size() + directorySize);
  for (const Bytes& sheet : sheets) {
    appendU32(directory.body, offset);
    offset += static_cast<uint32_t>(sheet.size());
  }
  const Bytes dir = encode(directory);
  head.insert(head.end(), dir.begin(), dir.end());
  for (const Bytes& sheet : sheets) head.insert(head.end(), sheet.begin(), sheet.end());
  return head;
}

// The sheet keeps its default end flag, so the end record is added here and must not be among the
// given cells.
Bytes singleSheet(std::vector<Record> cells, uint16_t rows, uint16_t columns,
                  std::vector<Record> layout) {
  FilePlan plan;
  plan.rows = rows;
  plan.columns = columns;
  plan.sheets.push_back(Sheet{std::move(layout), std::move(cells)});
  return build(plan);
}

}  // namespace sc5build
