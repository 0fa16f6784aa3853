// The output formats: each is a sink for the host library's stream of
// sheets and cells that writes to an Output.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cell.h"
#include "cell_ref.h"
#include "deflate_pieces.h"
#include "encoding.h"
#include "extent.h"
#include "number_format.h"
#include "number_text.h"
#include "output.h"
#include "sc5filter.h"

namespace sc5convert {

enum class Format { Grid, Csv, Tsv, Json, Jsonl, Html, Xlsx, Ods };

// Further pages of one output, for a format that splits a large output
// into pages (HTML): `path(n)` is where page n (2, 3, ...) goes, and
// `open(path)` opens it, null with `error` set.
struct Pages {
  std::function<std::string(int page)> path;
  std::function<std::unique_ptr<Output>(const std::string& path, std::string& error)> open;
};

struct WriteOptions {
  int64_t created = 0;  // the workbook's creation time, seconds since 1970
  sc5host::RenderOptions render;
  sc5host::Encoding encoding = sc5host::Encoding::Cp437;
  char delimiter = ',';
  bool bom = false;
  bool safeCsv = false;  // texts read as formulas by spreadsheets get a leading '
  // With render.values, what CSV and TSV write for a cell that holds no
  // value: an error, an infinity, a NaN, a fill (a repeated label).
  std::string missing;
  bool followsAnother = false;  // another input's output came before in the same stream
  Compression compression = Compression::Fast;  // of a workbook

  sc5host::ColumnRange range;
  Pages pages;       // unset: one page whatever its size
  size_t width = 0;  // the grid's line width; 0: unlimited
  int threads = 1;   // for one input's conversion, the writing thread included
};

// Why an output failed, and which file it was.
struct WriteFailure {
  std::string path;
  std::string reason;  // empty: no failure
};

// Shared by the text formats: a cell as the text a reader of the sheet
// sees, appended to `out`, and on its own.
void appendCellText(std::string& out, const sc5host::Cell& cell, int32_t dateBase,
                    const WriteOptions& options);
std::string cellText(const sc5host::Cell& cell, int32_t dateBase, const WriteOptions& options);

class FormatWriter : public sc5host::CellSink {
 public:
  FormatWriter(Output& output, const WriteOptions& options) : output_(&output), options_(options) {}
  void setExtent(const sc5host::SheetExtent& extent) {
    extent_ = extent;
    measured_ = true;
  }
  // True for a writer that lays out its sheets from their extent but can
  // write them in one pass, unmeasured: it chooses the layout a sheet's
  // announced columns give, and tells by needsMeasuring() when a sheet
  // proved it wrong, its output then to be written again with the sheet
  // measured first.
  virtual bool writesInOnePass() const { return false; }
  virtual bool needsMeasuring() const { return false; }
  // After a sheet written in one pass: true when nothing of it was written
  // (what was held back of it could not be kept), the writer now measuring
  // every sheet first; the sheet is to be given again, measured.
  virtual bool needsSheetAgain() const { return false; }
  // Whole-file framing (JSON, HTML); called once per output.
  virtual void beginFile(const std::string&) {}
  virtual void endFile() {}
  // Completes the output (not yet in place); false with `error` set.
  virtual bool finish(std::string& error) { return output_->complete(error); }
  const WriteOptions& options() const { return options_; }
  // True for a writer whose bytes of a cell renderCell makes, which the
  // pipeline may then make on other threads, and whose output is the same
  // without the empty cells: the pipeline records stored cells only.
  virtual bool rendersCells() const { return false; }
  // No writer pauses; one that renders cells takes no empty ones either.
  sc5host::SinkNeeds needs() const override { return {!rendersCells(), false}; }
  // Appends to `out` the bytes this writer makes of a cell of a sheet
  // whose date base is `dateBase`: the cell's text (cellText's) unless the
  // format says otherwise.  Safe on several threads at once while the
  // sheet is written.
  virtual void renderCell(std::string& out, const sc5host::Cell& cell, int32_t dateBase) const {
    appendCellText(out, cell, dateBase, options_);
  }
  // A writer whose output for a run of a sheet's cells depends only on
  // those cells and on its running state (counters the sheet's start and
  // its cells set) can have runs written on other threads: runWriter gives
  // a writer of the same format and options writing to `to`, takeState
  // gives it the running state of another such writer, and pass advances
  // the running state over a cell as cell() would, writing nothing.  Null:
  // this format's runs are written here only.
  virtual std::unique_ptr<FormatWriter> runWriter(Output& /*to*/) const { return nullptr; }
  virtual void takeState(const FormatWriter& /*from*/) {}
  virtual void pass(const sc5host::Cell& /*cell*/) {}
  // Appends to this output what `run`, a runWriter, made of its run in
  // `bytes`, the output it was given.
  virtual void appendRun(FormatWriter& /*run*/, Output& bytes) { bytes.moveTo(*output_); }
  // The cells a run should hold, for a writer whose output depends on
  // where runs begin; 0: any.
  virtual size_t cellsPerRun() const { return 0; }
  Output& output() const { return *output_; }
  // What renderCell gives the next cell, made elsewhere; null: made here.
  void usePrecomputed(const std::string_view* text) { precomputed_ = text; }
  // After a sheet: true to be given the same sheet again (from its
  // start) for another part of it.
  virtual bool anotherPass() { return false; }
  // Syncs the completed output (every page of it) to its disk.
  virtual bool sync(std::string& error) { return output_->sync(error); }
  // Every file of the output: the first, then any further pages in order.
  virtual std::vector<Output*> files() { return {output_}; }
  // Puts every file of the completed output in place, one after another;
  // an input's outputs are committed all or nothing by commitOutputs.
  bool publish(std::string& error) {
    for (Output* file : files())
      if (!file->publish(error)) return false;
    return true;
  }
  // The first write error of the output or of any further page.
  virtual WriteFailure failure() const { return {output_->path(), output_->failure()}; }

 protected:
  // What renderCell gives a cell, valid until the next call; made in a
  // buffer that is reused, so that it costs no allocation once the buffer
  // has grown to the longest.
  std::string_view rendered(const sc5host::Cell& cell, int32_t dateBase) {
    if (precomputed_ != nullptr) return *precomputed_;
    text_.clear();
    renderCell(text_, cell, dateBase);
    return text_;
  }
  Output* output_;
  WriteOptions options_;
  sc5host::SheetExtent extent_;
  bool measured_ = false;  // extent_ holds the measure of each sheet

 private:
  const std::string_view* precomputed_ = nullptr;
  std::string text_;
};

using sc5host::columnHeading;
using sc5host::displayWidth;
using sc5host::reference;
using sc5host::writeColumnHeading;

}  // namespace sc5convert
