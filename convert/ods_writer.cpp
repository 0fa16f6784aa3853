// ODS: the OpenDocument spreadsheet written as its sheets are read, to a
// file, standard output or a pipe alike.  The type comes first, stored as
// it is, so that readers that sniff a file find it at its fixed place; then
// content.xml, one table a sheet, cut into pieces every kCellsPerPiece
// delivered cells, each piece deflated on its own (deflate_pieces.h):
// whole pieces on the pipeline's rendering threads, the rest here.  The
// pieces go into the entry in order, so the file is the same bytes
// whichever thread made which piece.  The styles the cells took, the
// document's properties and the manifest follow the last sheet.
#include <memory>
#include <string>
#include <vector>

#include "cell_ref.h"
#include "deflate_pieces.h"
#include "deflated_run.h"
#include "ods_cells.h"
#include "ods_parts.h"
#include "writer.h"
#include "zip_writer.h"

namespace sc5convert {

namespace {

constexpr uint64_t kCellsPerPiece = 2048;

// What the spreadsheet's writer and the writers of its runs share: the
// sheet's running state and the cells' renderer.
class OdsSheetWriter : public FormatWriter {
 public:
  OdsSheetWriter(Output& output, const WriteOptions& options)
      : FormatWriter(output, options), cells_(options.encoding, options.render) {}

  bool rendersCells() const override { return true; }
  size_t cellsPerRun() const override { return kCellsPerPiece; }
  std::unique_ptr<FormatWriter> runWriter(Output& to) const override;
  void takeState(const FormatWriter& from) override {
    state_ = static_cast<const OdsSheetWriter&>(from).state_;
  }
  void pass(const sc5host::Cell& cell) override { OdsCells::pass(cell, state_); }

 protected:
  OdsSheetState state_;
  OdsCells cells_;
};

using OdsRun = DeflatedRun<OdsSheetWriter, OdsSheetState, kCellsPerPiece>;

std::unique_ptr<FormatWriter> OdsSheetWriter::runWriter(Output& to) const {
  return std::make_unique<OdsRun>(to, options_, state_);
}

class OdsWriter : public DeflatedWriter<OdsSheetWriter, OdsSheetState, kCellsPerPiece> {
 public:
  OdsWriter(Output& output, const WriteOptions& options) : DeflatedWriter(output, options) {
    zip_.addStoredEntry("mimetype", kOdsMimeType);
    zip_.beginEntry("content.xml");
    pending_ = odsContentOpening();
  }

  void sheetStart(const sc5host::SheetStart& sheet) override {
    // Each sheet's running state is its own; the styles taken are the
    // spreadsheet's.
    const std::bitset<kStyleCodes> taken = state_.taken;
    state_ = {};
    state_.taken = taken;
    state_.dateBase = sheet.dateBase;
    ++sheets_;
    pending_ += odsTableHead(sc5host::sheetName(sheet.index), sheet.columns, options_.range.first);
    flushPiece();
  }

  void sheetEnd() override {
    OdsCells::endRows(pending_, state_);
    pending_ += "</table:table>";
    flushPiece();
  }

  bool finish(std::string& error) override {
    // A spreadsheet holds at least one table.
    if (sheets_ == 0) {
      sheetStart({});
      sheetEnd();
    }
    pending_ += odsContentClosing();
    flushPiece();
    zip_.endEntry(stream_);
    const Compression compression = options_.compression;
    zip_.addEntry("styles.xml", odsStylesPart(state_.taken), compression);
    zip_.addEntry("meta.xml", odsMetaPart(options_.created), compression);
    zip_.addEntry("META-INF/manifest.xml", odsManifestPart(), compression);
    zip_.finish();
    return output_->complete(error);
  }

 private:
  size_t sheets_ = 0;  // written
};

}  // namespace

std::unique_ptr<FormatWriter> makeOdsWriter(Output& output, const WriteOptions& options) {
  return std::make_unique<OdsWriter>(output, options);
}

}  // namespace sc5convert
