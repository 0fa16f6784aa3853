// Builds SuperCalc 5 files for tests, examples, the fuzz corpus and the
// benchmarks: records with short or long length forms, cell bodies of every
// kind, and the sheet directory with its offsets computed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sc5build {

using Bytes = std::vector<uint8_t>;

struct Record {
  uint8_t type;
  Bytes body;
  bool longLength = false;  // the two-byte length form even below 128
};

Bytes encode(const Record& record);
Bytes encode(const std::vector<Record>& records);

// Layout records.
Record dimensions(uint16_t rows, uint16_t columns);
Record sheetOptions(uint8_t secondary);
Record sheetDefaults(uint8_t widthCode, uint8_t form, uint8_t format);
Record columnFormat(uint16_t column, uint8_t widthCode);
Record columnFormat(uint16_t column, uint8_t widthCode, uint8_t format);
Record columnFormat(uint16_t column, uint8_t widthCode, uint8_t format, uint8_t secondary);

// Cell stream records.
Record row(uint16_t number);
Record row(uint16_t number, uint8_t format);
Record row(uint16_t number, uint8_t format, uint8_t secondary);
Record sheetEnd();
Record cellAt(uint8_t column, const Bytes& body);
Record nextCell(const Bytes& body);

// The leading bytes of a cell body: format byte, its form (0x10 = code
// form) and the secondary nibble carried in the flags byte.
struct CellFormat {
  uint8_t format = 0;
  uint8_t form = 0;
  uint8_t secondary = 0;
};

using ValueBytes = std::array<uint8_t, 10>;

Bytes labelBody(std::string_view text, char prefix = '"', CellFormat format = {});
Bytes secondTextBody(std::string_view text, CellFormat format = {});
Bytes valueBody(const ValueBytes& value, CellFormat format = {}, const Bytes& tail = {});
ValueBytes numberValue(double value, uint8_t valueType = 0);
Bytes numberBody(double value, CellFormat format = {});
Bytes dateBody(double serial, CellFormat format = {});

struct Sheet {
  std::vector<Record> layout;  // before the first RowRecord
  std::vector<Record> cells;   // RowRecords and cell records
  bool end = true;             // close with a SheetEndRecord
};

struct FilePlan {
  uint16_t rows = 100;
  uint16_t columns = 26;
  std::vector<Record> global;  // between the DimensionsRecord and the directory
  std::vector<Sheet> sheets;
};

// The whole file; the directory gives each sheet's offset in file order.
Bytes build(const FilePlan& plan);

// A one-sheet file with the given cell stream.
Bytes singleSheet(std::vector<Record> cells, uint16_t rows = 100, uint16_t columns = 26,
                  std::vector<Record> layout = {});

}  // namespace sc5build
