// A sheet's cells as OpenDocument table XML: rows in order, the rows and
// cells between stored ones as repeated empty ones, each cell with its
// style; numbers in their shortest round-trip form (the double read back is
// the one stored), dates and times as ISO 8601 values, each with the text
// it shows; texts as paragraphs.  The running state is a plain record, so that another thread
// can render a run of cells from the state at the run's start.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "cell.h"
#include "cell_styles.h"
#include "encoding.h"
#include "number_text.h"
#include "xlsx_parts.h"

namespace sc5convert {

struct OdsSheetState {
  int32_t dateBase = 0;
  int32_t openRow = -1;            // the row whose <table:table-row> is open, or -1
  int32_t nextRow = 0;             // the first row not yet written
  int32_t nextColumn = 0;          // in the open row, the first column not yet written
  uint64_t cells = 0;              // cells of the sheet delivered so far
  std::bitset<kStyleCodes> taken;  // the codes of the styles cells took
};

class OdsCells {
 public:
  OdsCells(sc5host::Encoding encoding, const sc5host::RenderOptions& render)
      : encoding_(encoding), render_(render) {}

  // Appends the cell's XML to `xml`, after the end of the row before, the
  // empty rows between and the start of its own where it starts a row, and
  // the empty cells before it; advances `state` over it.
  void append(std::string& xml, const sc5host::Cell& cell, OdsSheetState& state);
  // Advances `state` over the cell as append does, writing nothing.
  static void pass(const sc5host::Cell& cell, OdsSheetState& state);
  // Ends the sheet's rows: the open one, or for a sheet without cells one
  // empty row, as a table holds at least one.
  static void endRows(std::string& xml, OdsSheetState& state);

 private:
  void appendParagraph(std::string& xml, std::string_view utf8);

  sc5host::Encoding encoding_;
  sc5host::RenderOptions render_;
  StyleCodes styles_;
  std::string shown_;  // a cell's text, reused
};

}  // namespace sc5convert
