// A sheet's cells as workbook XML: rows, cell references, styles, texts
// as inline strings and numbers in their shortest round-trip form (the
// double read back is the one stored).  The running state is a plain
// record, so that another thread can render a run of cells from the state
// at the run's start.
#pragma once

#include <array>
#include <bitset>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "cell.h"
#include "cell_styles.h"
#include "encoding.h"
#include "xlsx_parts.h"

namespace sc5convert {

struct XlsxSheetState {
  int32_t dateBase = 0;
  int32_t openRow = -1;  // the row whose <row> element is open, or -1
  uint64_t cells = 0;    // cells of the sheet delivered so far, empty ones included
  // The range of the cells written so far (first > last: none).
  int32_t firstRow = INT32_MAX, lastRow = -1;
  int32_t firstColumn = INT32_MAX, lastColumn = -1;
  std::bitset<kStyleCodes> taken;  // the codes of the styles cells took
};

class XlsxCells {
 public:
  explicit XlsxCells(sc5host::Encoding encoding) : encoding_(encoding) {}

  // Appends the cell's XML to `xml`, after the end of the row before and
  // the start of its own where it starts a row; advances `state` over it.
  void append(std::string& xml, const sc5host::Cell& cell, XlsxSheetState& state);
  // Advances `state` over the cell as append does, writing nothing.
  void pass(const sc5host::Cell& cell, XlsxSheetState& state);
  // Ends the open row, if any.
  static void endRow(std::string& xml, XlsxSheetState& state);
  // The range the written cells take, as "B2:E12" ("A1" for none).
  static std::string range(const XlsxSheetState& state);

 private:
  void rowNumber(int32_t row);
  // Starts the row whose number rowNumber made.
  void startRow(std::string& xml, int32_t row, XlsxSheetState& state);
  void appendInline(std::string& xml, std::string_view utf8);

  sc5host::Encoding encoding_;
  StyleCodes styles_;
  char rowText_[12] = {};  // the current row's number
  size_t rowLength_ = 0;
  int32_t rowOfText_ = -1;
  std::string utf8_;  // a text converted, reused
};

}  // namespace sc5convert
