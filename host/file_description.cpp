// Describing a file: one reading of its sheets for the counts, its bytes
// for the hash and its layout records for the declared sizes.
#include "file_description.h"

#include "extent.h"
#include "sha256.h"
#include "sheet_directory.h"

namespace sc5host {

namespace {

// Reads each sheet once through a sink that tallies cells by value kind while its base class
// tracks the extent. describeFile copies the sink's sheet after each successful readSheet, then
// adds the hash, the cut sheet and the declared sizes.
class DescribingSink : public ExtentSink {
 public:
  SheetDescription sheet;
  void sheetStart(const SheetStart& start) override {
    ExtentSink::sheetStart(start);
    sheet = {};
    sheet.index = start.index;
    sheet.dateBase = start.dateBase;
  }
  void cell(const Cell& cell) override {
    // Empty cells stop here, before the base class sees them, so they neither widen the extent nor
    // enter a count.
    if (cell.kind == CellKind::Empty) return;
    ExtentSink::cell(cell);
    ++sheet.cells[static_cast<size_t>(valueKind(cell))];
  }
  void sheetEnd() override {
    sheet.rows = extent.rows;
    sheet.columns = extent.columns;
    sheet.storedCells = extent.cells;
  }
};

}  // namespace

FileDescription describeFile(Reader& reader) {
  FileDescription file;
  DescribingSink sink;
  while (reader.readSheet(sink)) file.sheets.push_back(sink.sheet);
  const InputFile& input = reader.input();
  file.size = input.size;
  file.sha256 = sha256Of(input);
  // Asked only after the loop, once reading has gone as far as it can.
  file.cutSheet = reader.truncatedSheet();
  const std::vector<DeclaredSize> sizes = declaredSizes(input);
  for (SheetDescription& sheet : file.sheets) {
    const auto at = static_cast<size_t>(sheet.index);
    // A sheet without a layout entry keeps `declared` false and its zero sizes.
    if (at >= sizes.size()) continue;
    sheet.declared = true;
    sheet.declaredLastRow = sizes[at].lastRow;
    sheet.declaredLastColumn = sizes[at].lastColumn;
  }
  return file;
}

}  // namespace sc5host
