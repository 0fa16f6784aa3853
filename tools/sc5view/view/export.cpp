// Saving from the view through the conversion, as the command line converts.
#include "export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "convert/convert.h"
#include "convert/formats.h"
#include "convert/plan.h"
#include "viewer.h"

namespace sc5view {

using sc5convert::Converted;
using sc5convert::Destination;
using sc5convert::FormatInfo;
using sc5convert::formatOfPath;
using sc5convert::Job;
using sc5convert::Output;
using sc5convert::planJob;
using sc5convert::Request;
using sc5convert::RowSpan;
using sc5host::columnHeading;
using sc5host::Range;
using sc5host::rangeName;

// Turns what the view shows into one conversion job and runs it. Viewer::save settles the path,
// the refusals and the questions to the user, then copies the viewer's state into an
// ExportRequest. exportSheet plans the job from that as from a command line, and sets the rows,
// their order and the progress callback on the planned job. The end of the conversion comes back
// as an ExportEnd, which save turns into a message.
ExportEnd exportSheet(const sc5host::Module& module, const ExportRequest& request,
                      const std::function<bool(double)>& progress, std::string& error) {
  // The command line's plan for this sheet and these columns to this file.
  Request asked;
  asked.inputs = {request.input};
  asked.output = request.path;
  // Sheets count from 0 here and from 1 in a Request: sheet 0 is asked for as "1".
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
  // Never the terminal the view is drawn on, nor any other device.
  if (Output::writesDirectly(request.path)) {
    error = "not a regular file";
    return ExportEnd::Failed;
  }
  // Rows listed are sheet rows; a range's rows are then places in the list.
  job.rows = request.range && !request.rows ? RowSpan{request.range->top, request.range->bottom}
                                            : RowSpan{};
  // With rows listed, the span above stays empty: for places 10 to 12 the list already holds just
  // those three rows, and a span of 10 to 12 would point past its end.
  job.rowOrder = request.rows;
  job.keepGoing = progress;
  std::string first;  // the first complaint, which says why it failed
  const auto complain = [&first](const std::string&, const std::string& what) {
    if (first.empty()) first = what;
  };
  const Converted converted = sc5convert::convertInput(module, request.input, job, complain);
  switch (converted.end) {
    case Converted::End::Stopped: return ExportEnd::Stopped;  // nothing was put in place
    case Converted::End::Failed: error = first; return ExportEnd::Failed;
    case Converted::End::Done: break;
  }
  // Tested after Done, so the file is already in place; a negative number means no sheet was cut
  // short.
  if (converted.truncatedSheet >= 0) {
    error = "the file is truncated inside sheet " + std::to_string(converted.truncatedSheet + 1) +
            "; what it holds was saved";
    return ExportEnd::Truncated;
  }
  return ExportEnd::Saved;
}

void Viewer::save() {
  const std::optional<Range> range = selection();
  const std::string what = range ? selectionName(*range) : sheetName();
  std::optional<std::string> typed =
      prompt("Save " + what + " as (.csv .tsv .json .jsonl .html .xlsx .ods .txt): ");
  if (!typed || typed->empty()) return;
  std::string path = *typed;
  // Dropping just the "~" keeps the slash: "~/a.csv" with HOME "/home/u" becomes "/home/u/a.csv".
  // Without HOME the path stays as typed.
  if (path.rfind("~/", 0) == 0)
    if (const char* home = std::getenv("HOME"); home != nullptr) path = home + path.substr(1);
  const FormatInfo* format = formatOfPath(path);
  if (format == nullptr) {
    say("Cannot tell a format from " + path +
        ": end it in .csv, .tsv, .json, .jsonl, .html, .xlsx, .ods or .txt");
    return;
  }
  // The file may have changed while the path was typed. Without a view there is no sheet to ask
  // for, and view_ is dereferenced below.
  if (checkFile() && !view_) {
    say(fileNote(false));
    return;
  }
  struct stat target {};
  if (stat(path.c_str(), &target) == 0) {
    // Device and inode are compared, not names, so a link to the file shown or another spelling of
    // its path is refused too.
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
  // The conversion reads its input by path, so standard input is named through its descriptor: 5
  // gives "/proc/self/fd/5".
  request.input =
      options_.path == "-" ? "/proc/self/fd/" + std::to_string(sourceFd_) : options_.path;
  request.sheet = view_->sheet();
  // While rows are sorted or filtered, the range's rows are places in the order shown, so the
  // sheet rows go along in request.rows.
  request.range = range;
  // The rows shown, in the order shown, when that is not the file's.
  if (shown_.active()) request.rows = range ? rowsOf(*range) : shown_.order;
  request.path = path;
  request.encoding = options_.encoding;
  const std::string saving = "Saving " + what + " to " + path;
  auto shown = std::chrono::steady_clock::now();
  // The answer of tellProgress is passed on, so false from it stops the saving.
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
