// XLSX: the workbook package written as its sheets are read, to a file,
// standard output or a pipe alike.  A sheet's XML is cut into pieces every
// kCellsPerPiece delivered cells, and each piece is deflated on its own
// (deflate_pieces.h): whole pieces on the pipeline's rendering threads,
// which render and deflate them, the rest here.  The pieces go into the
// sheet's zip entry in order, so the file is the same bytes whichever
// thread made which piece.  The parts that list the sheets and the styles
// follow the last sheet.
#include <memory>
#include <string>
#include <vector>

#include "deflate_pieces.h"
#include "deflated_run.h"
#include "writer.h"
#include "xlsx_cells.h"
#include "xlsx_parts.h"
#include "zip_writer.h"

namespace sc5convert {

namespace {

constexpr uint64_t kCellsPerPiece = 4096;

// What the workbook's writer and the writers of its runs share: the
// sheet's running state and the cells' renderer.
class XlsxSheetWriter : public FormatWriter {
 public:
  XlsxSheetWriter(Output& output, const WriteOptions& options)
      : FormatWriter(output, options), cells_(options.encoding) {}

  bool rendersCells() const override { return true; }
  size_t cellsPerRun() const override { return kCellsPerPiece; }
  std::unique_ptr<FormatWriter> runWriter(Output& to) const override;
  void takeState(const FormatWriter& from) override {
    state_ = static_cast<const XlsxSheetWriter&>(from).state_;
  }
  void pass(const sc5host::Cell& cell) override { cells_.pass(cell, state_); }

 protected:
  XlsxSheetState state_;
  XlsxCells cells_;
};

using XlsxRun = DeflatedRun<XlsxSheetWriter, XlsxSheetState, kCellsPerPiece>;

std::unique_ptr<FormatWriter> XlsxSheetWriter::runWriter(Output& to) const {
  return std::make_unique<XlsxRun>(to, options_, state_);
}

class XlsxWriter : public DeflatedWriter<XlsxSheetWriter, XlsxSheetState, kCellsPerPiece> {
 public:
  XlsxWriter(Output& output, const WriteOptions& options) : DeflatedWriter(output, options) {
    // The parts known before any sheet come first, the package's
    // relationships before all: readers that sniff a file's type take it
    // for a workbook when the first entry names the package's parts and
    // the second or third one after it lies under xl/ (here the first
    // sheet), each found within a few kilobytes of the one before.
    zip_.addEntry("_rels/.rels", rootRelationshipsPart(), options_.compression, true);
    zip_.addEntry("docProps/core.xml", corePropertiesPart(options_.created), options_.compression);
  }

  void sheetStart(const sc5host::SheetStart& sheet) override {
    // Each sheet's running state and range are its own; the styles taken
    // are the workbook's.
    const std::bitset<kStyleCodes> taken = state_.taken;
    state_ = {};
    state_.taken = taken;
    state_.dateBase = sheet.dateBase;
    names_.push_back(sc5host::sheetName(sheet.index));
    zip_.beginEntry("xl/worksheets/sheet" + std::to_string(names_.size()) + ".xml");
    stream_ = {};
    pending_ = sheetOpening();
    if (zip_.seekable()) {
      // The range of the sheet's cells, filled in at its end: the opening
      // is stored as it is, so that its bytes are found in the file.
      pending_ += sheetDimension("A1");
      openingAt_ = zip_.position() + kStoredHeader;
      deflated_.clear();
      storePiece(pending_, deflated_);
      zip_.write(deflated_);
      opening_ = {0, pending_.size(), deflated_.size()};
      pending_.clear();
    }
    pending_ += sheetHead(sheet.columns, options_.range.first, names_.size() == 1);
    flushPiece();
  }

  void sheetEnd() override {
    XlsxCells::endRow(pending_, state_);
    pending_ += sheetTail();
    flushPiece();
    DeflatedStream whole = stream_;
    if (zip_.seekable()) {
      const std::string opening = sheetOpening() + sheetDimension(XlsxCells::range(state_));
      zip_.overwrite(openingAt_, opening);
      whole = {crc32Of(opening), opening_.length, opening_.compressed};
      whole.add(stream_.crc, stream_.length, stream_.compressed);
    }
    zip_.endEntry(whole);
  }

  bool finish(std::string& error) override {
    // A workbook holds at least one sheet.
    if (names_.empty()) {
      sheetStart({});
      sheetEnd();
    }
    const Compression compression = options_.compression;
    zip_.addEntry("xl/workbook.xml", workbookPart(names_), compression);
    zip_.addEntry("xl/_rels/workbook.xml.rels", workbookRelationshipsPart(names_.size()),
                  compression);
    zip_.addEntry("xl/styles.xml", stylesPart(state_.taken), compression);
    zip_.addEntry("docProps/app.xml", appPropertiesPart(names_), compression);
    zip_.addEntry("[Content_Types].xml", contentTypesPart(names_.size()), compression);
    zip_.finish();
    return output_->complete(error);
  }

 private:
  std::vector<std::string> names_;  // of the sheets written
  DeflatedStream opening_;          // a stored opening's (its CRC taken at the end)
  uint64_t openingAt_ = 0;          // where its bytes are in the file
};

}  // namespace

std::unique_ptr<FormatWriter> makeXlsxWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<XlsxWriter>(output, options);
}

}  // namespace sc5convert
