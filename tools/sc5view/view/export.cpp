// Saving from the view through the conversion's format table and writers.
#include "export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "convert.h"
#include "file_view.h"
#include "formats.h"
#include "host_file.h"
#include "plan.h"
#include "reader.h"
#include "viewer.h"
#include "writer.h"

namespace sc5view {

using sc5convert::creationTime;
using sc5convert::Destination;
using sc5convert::FormatInfo;
using sc5convert::formatOfPath;
using sc5convert::FormatWriter;
using sc5convert::Job;
using sc5convert::Output;
using sc5convert::planJob;
using sc5convert::Request;
using sc5convert::WriteFailure;
using sc5convert::WriteOptions;
using sc5host::columnHeading;

namespace {

using sc5host::Cell;

// The cells of rows top .. bottom, moved up to begin at row 0, to `to`;
// the reader is asked to pause every so many cells (so that progress is
// told and Esc looked for), and once the rows are complete.
class RowWindow : public sc5host::CellSink {
 public:
  RowWindow(sc5host::CellSink& to, int32_t top, int32_t bottom)
      : to_(to), top_(top), bottom_(bottom) {}
  void sheetStart(const sc5host::SheetStart& start) override { to_.sheetStart(start); }
  void cell(const Cell& cell) override {
    if (cell.row > bottom_) {
      complete_ = true;
      return;
    }
    if (cell.row < top_) return;
    Cell moved = cell;
    moved.row = cell.row - top_;
    to_.cell(moved);
  }
  void sheetEnd() override { ended_ = true; }
  bool pause() override { return complete_ || ++cells_ % kCellsBetweenPauses == 0; }
  // Ends the sheet for the writer, the rest of it unread.
  void finish() { to_.sheetEnd(); }
  bool complete() const { return complete_ || ended_; }

 private:
  static constexpr int64_t kCellsBetweenPauses = 1 << 16;
  sc5host::CellSink& to_;
  int32_t top_, bottom_;
  int64_t cells_ = 0;
  bool complete_ = false;
  bool ended_ = false;
};

class NothingSink : public sc5host::CellSink {};

}  // namespace

ExportEnd exportSheet(const sc5host::Module& module, const ExportRequest& request,
                      const std::function<bool(double)>& progress, std::string& error) {
  // The command line's plan for this sheet and these columns to this file.
  Request asked;
  asked.inputs = {request.input};
  asked.output = request.path;
  asked.sheets = {std::to_string(request.sheet + 1)};
  if (request.range)
    asked.columns = columnHeading(request.range->left) + ":" + columnHeading(request.range->right);
  for (const sc5host::EncodingName& name : sc5host::kEncodings)
    if (name.encoding == request.encoding) asked.encoding = name.name;
  asked.threads = 1;
  Job job;
  if (!planJob(asked, job, error)) return ExportEnd::Failed;
  if (job.destination != Destination::File) {
    error = "not a file";
    return ExportEnd::Failed;
  }
  const FormatInfo* format = &formatInfo(job.format);
  WriteOptions options = job.write;
  options.created = creationTime(request.input);
  const int32_t top = request.range ? request.range->top : 0;
  const int32_t bottom = request.range ? request.range->bottom : sc5host::kMaxRows;

  sc5host::Failure failure;
  auto input = sc5host::openInput(request.input, failure);
  if (!input) {
    error = failure.message;
    return ExportEnd::Failed;
  }
  const auto size = static_cast<double>(std::max<uint64_t>(input->size, 1));
  sc5host::ReadProgress read;
  sc5host::Reader reader(module, std::move(input), options.range, &read);
  if (!reader.open(failure)) {
    error = failure.message;
    return ExportEnd::Failed;
  }
  NothingSink skip;
  for (int s = 0; s < request.sheet; ++s)
    if (!reader.readSheet(skip)) {
      error = "the file has no sheet " + std::to_string(request.sheet + 1);
      return ExportEnd::Failed;
    }

  std::unique_ptr<Output> output = Output::file(request.path, error);
  if (!output) return ExportEnd::Failed;
  if (output->direct()) {
    output->abandon();
    error = "not a regular file";
    return ExportEnd::Failed;
  }
  std::unique_ptr<FormatWriter> writer = format->makeWriter(*output, options);
  writer->beginFile(std::filesystem::path(request.input).filename().string());

  // One pass over the sheet's rows into `sink`; false when stopped.
  bool stopped = false;
  const auto pass = [&](sc5host::CellSink& sink) {
    RowWindow window(sink, top, bottom);
    if (!reader.startSheet(window)) return false;
    while (!window.complete() && reader.continueSheet()) {
      if (progress && !progress(static_cast<double>(read.bytes.load()) / size)) {
        stopped = true;
        return false;
      }
    }
    window.finish();
    return true;
  };
  reader.markSheet();
  bool passed = true;
  if (format->needsExtent) {
    sc5host::ExtentSink measure;
    passed = pass(measure);
    writer->setExtent(measure.extent);
  }
  while (passed) {
    if (format->needsExtent) reader.returnToMark();
    passed = pass(*writer);
    if (!passed || !format->needsExtent || !writer->anotherPass()) break;
  }
  if (stopped) return ExportEnd::Stopped;  // the output is abandoned with it
  if (reader.inputFailed()) {
    error = reader.failure().message;
    return ExportEnd::Failed;
  }
  const WriteFailure written = writer->failure();
  if (!written.reason.empty()) {
    error = written.reason;
    return ExportEnd::Failed;
  }
  writer->endFile();
  if (!writer->finish(error) || !writer->sync(error) || !writer->publish(error))
    return ExportEnd::Failed;
  if (reader.truncatedSheet() >= 0) {
    error = "the file is truncated inside sheet " + std::to_string(reader.truncatedSheet() + 1) +
            "; what it holds was saved";
    return ExportEnd::Truncated;
  }
  return ExportEnd::Saved;
}

void Viewer::save() {
  const std::optional<Range> range = selection();
  const std::string what = range ? rangeName(*range) : sheetName();
  std::optional<std::string> typed =
      prompt("Save " + what + " as (.csv .tsv .json .jsonl .html .xlsx .txt): ");
  if (!typed || typed->empty()) return;
  std::string path = *typed;
  if (path.rfind("~/", 0) == 0)
    if (const char* home = std::getenv("HOME"); home != nullptr) path = home + path.substr(1);
  const FormatInfo* format = formatOfPath(path);
  if (format == nullptr) {
    say("Cannot tell a format from " + path +
        ": end it in .csv, .tsv, .json, .jsonl, .html, .xlsx or .txt");
    return;
  }
  if (checkFile() && !view_) {
    say(fileNote(false));
    return;
  }
  struct stat target {};
  if (stat(path.c_str(), &target) == 0) {
    if (watch_->watched && target.st_dev == watch_->device && target.st_ino == watch_->inode) {
      say("Refusing to write over the file shown: " + path);
      return;
    }
    const std::optional<std::string> answer = prompt(path + " exists; write over it? (y/n) ");
    if (!answer || (*answer != "y" && *answer != "Y" && *answer != "yes")) {
      say("Not saved");
      return;
    }
  }
  ExportRequest request;
  request.input =
      options_.path == "-" ? "/proc/self/fd/" + std::to_string(sourceFd_) : options_.path;
  request.sheet = view_->sheet();
  request.range = range;
  request.path = path;
  request.encoding = options_.encoding;
  const std::string saving = "Saving " + what + " to " + path;
  auto shown = std::chrono::steady_clock::now();
  const auto told = [&](double done) {
    return tellProgress(shown, saving + ": " + std::to_string(static_cast<int>(done * 100)) + "%");
  };
  std::string error;
  switch (exportSheet(module_, request, told, error)) {
    case ExportEnd::Saved: say("Saved " + what + " to " + path + " (" + format->name + ")"); break;
    case ExportEnd::Truncated: say("Saved " + what + " to " + path + ", but " + error); break;
    case ExportEnd::Stopped: say("Stopped saving " + path + ": nothing was written"); break;
    case ExportEnd::Failed: say("Cannot save " + path + ": " + error); break;
  }
}

}  // namespace sc5view
