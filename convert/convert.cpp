// One input to its outputs: open, choose where each sheet goes, write,
// complete, and put every output of the input in place only once all of
// them are complete.
#include "convert.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "calendar.h"
#include "committer.h"
#include "description_json.h"
#include "extent.h"
#include "file_description.h"
#include "formats.h"
#include "output_names.h"
#include "pipeline.h"
#include "planned_sheet.h"
#include "reader.h"
#include "sheet_directory.h"
#include "terminal_text.h"

namespace sc5convert {

namespace {

namespace fs = std::filesystem;

// Passes over a sheet: it takes nothing between stored cells.
class NullSink : public sc5host::CellSink {
  sc5host::SinkNeeds needs() const override { return {false, false}; }
};

// The cells of rows first .. last of a sheet, moved up to begin at row 0,
// to `to`; the reader is asked to pause every so many cells (so that the
// job's keepGoing is asked), and once the rows are complete.
class RowWindow : public sc5host::CellSink {
 public:
  RowWindow(sc5host::CellSink& to, const RowSpan& rows) : to_(to), rows_(rows) {}
  void sheetStart(const sc5host::SheetStart& start) override { to_.sheetStart(start); }
  void cell(const sc5host::Cell& cell) override {
    if (cell.row > rows_.last) {
      complete_ = true;
      return;
    }
    if (cell.row < rows_.first) return;
    sc5host::Cell moved = cell;
    moved.row = cell.row - rows_.first;
    to_.cell(moved);
  }
  void sheetEnd() override { ended_ = true; }
  bool pause() override { return complete_ || ++cells_ % kCellsBetweenPauses == 0; }
  // Ends the sheet for the sink, the rest of it unread.
  void finish() { to_.sheetEnd(); }
  bool complete() const { return complete_ || ended_; }

 private:
  static constexpr int64_t kCellsBetweenPauses = 1 << 16;
  sc5host::CellSink& to_;
  RowSpan rows_;
  int64_t cells_ = 0;
  bool complete_ = false;
  bool ended_ = false;
};

// A job's reading in steps: its rows, and what it asks between them.
struct Steps {
  RowSpan rows;
  const std::function<bool(double)>& keepGoing;
  const sc5host::ReadProgress& read;
  double size;  // the input's bytes, at least 1
};

// What reading a sheet into a sink came to.
enum class SheetEnd { Read, NoMore, Stopped };

// One reading of the next sheet's rows into `sink`, in steps.
SheetEnd readInSteps(sc5host::Reader& reader, sc5host::CellSink& sink, const Steps& steps) {
  RowWindow window(sink, steps.rows);
  if (!reader.startSheet(window)) return SheetEnd::NoMore;
  while (!window.complete() && reader.continueSheet())
    if (steps.keepGoing &&
        !steps.keepGoing(static_cast<double>(steps.read.bytes.load()) / steps.size))
      return SheetEnd::Stopped;
  window.finish();
  return SheetEnd::Read;
}

// The extent of the next sheet into `measure` from the sheet's map, the
// sheet started and not read; true where the map vouches for the sheet.
// The reader is returned to its mark either way.
bool mapNextSheet(sc5host::Reader& reader, sc5host::ExtentSink& measure) {
  const bool mapped =
      reader.startSheet(measure) && sc5host::mappedExtent(reader, measure.sheet, measure.extent);
  reader.returnToMark();
  return mapped;
}

// The next sheet into `writer`, as writeSheet reads it, or in steps when
// `steps` is given.
SheetEnd writeSheetOf(sc5host::Reader& reader, FormatWriter& writer, bool measureFirst,
                      const Steps* steps, const PipelineShape* shape = nullptr) {
  if (measureFirst) {
    sc5host::ExtentSink measure;
    reader.markSheet();
    // From the sheet's map where it vouches for the sheet and every row
    // is wanted, without the module walking the sheet; else read through.
    const RowSpan every;
    const bool allRows =
        steps == nullptr || (steps->rows.first == every.first && steps->rows.last == every.last);
    if (!allRows || !mapNextSheet(reader, measure)) {
      const SheetEnd end = steps != nullptr            ? readInSteps(reader, measure, *steps)
                           : reader.readSheet(measure) ? SheetEnd::Read
                                                       : SheetEnd::NoMore;
      if (end != SheetEnd::Read) return end;
      reader.returnToMark();
    }
    writer.setExtent(measure.extent);
  }
  for (;;) {
    if (steps != nullptr) {
      if (const SheetEnd end = readInSteps(reader, writer, *steps); end != SheetEnd::Read)
        return end;
    } else {
      const int threads = writer.options().threads;
      PipelineShape own{threads - 1};
      if (const size_t cells = writer.cellsPerRun(); cells > 0) own.cellsPerBlock = cells;
      // A large sheet is read in pieces by half the threads, the renderers and
      // the writer keeping up with them.  A workbook's renderers (a writer
      // whose runs have a fixed size) render and deflate about three times
      // what the reading costs, so that up to five threads one reading
      // thread keeps up with them and pieces would only add work: there a
      // quarter of the threads read, from six threads on.
      PieceShape pieces;
      pieces.readers = writer.cellsPerRun() == 0 ? std::max(1, threads / 2) : (threads + 2) / 4;
      pieces.blocksInFlight = own.blocksInFlight;
      pieces.cellsPerBlock = own.cellsPerBlock;
      const bool more = shape != nullptr ? readSheetPipelined(reader, writer, *shape)
                        : threads > 1 && writer.rendersCells()
                            ? readSheetPipelined(reader, writer, own, pieces)
                            : reader.readSheet(writer);
      if (!more) return SheetEnd::NoMore;
    }
    // A writer that shows a sheet in parts (the grid's column bands) reads
    // it again from the mark for each.
    if (!measureFirst || !writer.anotherPass()) return SheetEnd::Read;
    reader.returnToMark();
  }
}

// Whether the job chooses rows of its own, or their order.
bool plansRows(const Job& job) { return job.rowOrder || job.rowChoice.any(); }

// The next sheet into `writer` as writeSheetOf writes it, or, when the job
// chooses rows, with the rows its plan lists (one thread).
SheetEnd writeJobSheet(sc5host::Reader& reader, FormatWriter& writer, const Job& job,
                       bool measureFirst, const Steps* steps) {
  if (!plansRows(job)) return writeSheetOf(reader, writer, measureFirst, steps);
  const std::vector<int32_t> plan = job.rowOrder                 ? *job.rowOrder
                                    : job.rowChoice.needsCells() ? std::vector<int32_t>()
                                                                 : planRows(job.rowChoice);
  PlannedSheet planned;
  std::unique_ptr<PlanMaker> maker;
  if (!job.rowOrder && job.rowChoice.needsCells()) {
    maker = planMaker(job.rowChoice, job.write.encoding);
    planned.maker = maker.get();
  }
  planned.plan = &plan;
  planned.measureFirst = measureFirst;
  if (steps != nullptr && steps->keepGoing)
    planned.keepGoing = [steps] {
      return steps->keepGoing(static_cast<double>(steps->read.bytes.load()) / steps->size);
    };
  switch (writePlannedSheet(reader, writer, planned)) {
    case PlannedEnd::Read: return SheetEnd::Read;
    case PlannedEnd::NoMore: return SheetEnd::NoMore;
    case PlannedEnd::Stopped: break;
  }
  return SheetEnd::Stopped;
}

std::string displayName(const std::string& input) {
  return input == "-" ? "(standard input)" : input;
}

// True when `path` names one of the job's inputs (or a link to one).
bool isAnInput(const std::string& path, const Job& job) {
  struct stat target {};
  if (stat(path.c_str(), &target) != 0) return false;
  const std::pair<uint64_t, uint64_t> file{target.st_dev, target.st_ino};
  if (!job.inputFiles.empty())
    return std::binary_search(job.inputFiles.begin(), job.inputFiles.end(), file);
  for (const std::string& input : job.inputs) {
    struct stat in {};
    if (input != "-" && stat(input.c_str(), &in) == 0 && in.st_dev == target.st_dev &&
        in.st_ino == target.st_ino)
      return true;
  }
  return false;
}

// The most sheets a file holds.
constexpr int kMostSheets = 255;

bool selected(const Job& job, int sheet) {
  if (job.sheets.empty()) return true;
  for (const int s : job.sheets)
    if (s == sheet) return true;
  return false;
}

bool openOutput(const Job& job, const std::string& path, const std::string& input,
                OpenedOutput& opened, const Complain& complain) {
  std::string error;
  if (path == "-") {
    opened.output = Output::standardOutput();
  } else {
    if (isAnInput(path, job)) {
      complain(displayName(input), "refusing to write over an input: " + path);
      return false;
    }
    opened.output = Output::file(path, error, job.temporaryTag);
    if (!opened.output) {
      complain(path, error);
      return false;
    }
  }
  WriteOptions options = job.write;
  options.followsAnother = path == "-" && job.streamed != nullptr && (*job.streamed)++ > 0;
  options.created = creationTime(input);
  if (formatInfo(job.format).paged && !opened.output->direct()) {
    // Further pages beside the first: out.html, out.page2.html, ...
    options.pages.path = [path](int page) { return pagePath(path, page); };
    options.pages.open = [&job](const std::string& page, std::string& error) {
      if (isAnInput(page, job)) {
        error = "refusing to write over an input";
        return std::unique_ptr<Output>();
      }
      return Output::file(page, error, job.temporaryTag);
    };
  }
  opened.writer = formatInfo(job.format).makeWriter(*opened.output, options);
  opened.writer->beginFile(input == "-" ? displayName(input) : fs::path(input).filename().string());
  return true;
}

// The output's first write error, reported once; true when there is none.
bool writtenSoFar(const OpenedOutput& opened, const Complain& complain) {
  const WriteFailure failure = opened.writer->failure();
  if (failure.reason.empty()) return true;
  complain(failure.path, failure.reason);
  return false;
}

bool syncOutput(OpenedOutput& opened, const Complain& complain) {
  std::string error;
  if (opened.writer->sync(error)) return true;
  complain(opened.output->path(), error);
  return false;
}

bool completeOutput(OpenedOutput& opened, const Complain& complain) {
  if (!writtenSoFar(opened, complain)) return false;
  opened.writer->endFile();
  std::string error;
  if (opened.writer->finish(error)) return true;
  complain(opened.output->path(), error);
  return false;
}

// Each selected sheet with the columns every view shows of it, its rows up
// to the last stored cell and its stored cells.
bool writeListing(const Job& job, const std::string& text) {
  if (job.listing != nullptr) {
    job.listing->write(text);
    return job.listing->failure().empty();
  }
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// The file and its sheets as one JSON object (indented for JSON, a line
// for JSON Lines).
bool describeAsJson(sc5host::Reader& reader, const Job& job, const std::string& input) {
  DescriptionOptions options;
  options.sheets = job.sheets;
  options.encoding = job.write.encoding;
  options.info = job.describe;
  options.indent = job.format == Format::Json;
  return writeListing(job, descriptionJson(input, sc5host::describeFile(reader), options));
}

bool listSheets(sc5host::Reader& reader, const Job& job, const std::string& input) {
  if (job.format == Format::Json || job.format == Format::Jsonl)
    return describeAsJson(reader, job, input);
  sc5host::ExtentSink measure;
  NullSink skip;
  std::vector<std::string> lines;  // by sheet
  // The listing is read on terminals: the file's name made safe for one.
  const std::string shownName = sc5host::terminalSafe(displayName(input));
  int sheets = 0;
  int32_t dateBase = 0;
  for (int sheet = 0;; ++sheet) {
    if (!selected(job, sheet)) {
      if (!reader.readSheet(skip)) break;
      ++sheets;
      continue;
    }
    if (!reader.readSheet(measure)) break;
    ++sheets;
    dateBase = measure.sheet.dateBase;
    const sc5host::ShownColumns shown =
        sc5host::shownColumns(measure.sheet, job.write.range, measure.extent);
    const int32_t columns = shown.end - shown.first;
    lines.resize(std::max(lines.size(), static_cast<size_t>(sheet) + 1));
    lines[static_cast<size_t>(sheet)] =
        shownName + ": sheet " + std::to_string(sheet + 1) + ": " + std::to_string(columns) +
        " columns" +
        (columns > 0 ? " (" + columnHeading(shown.first) + ":" + columnHeading(shown.end - 1) + ")"
                     : std::string()) +
        ", " + std::to_string(measure.extent.rows) + " rows, " +
        std::to_string(measure.extent.cells) + " cells\n";
  }
  // The sheets in the order asked, else in the file's.
  std::string text;
  if (job.sheets.empty())
    for (const std::string& line : lines) text += line;
  for (const int sheet : job.sheets)
    if (static_cast<size_t>(sheet) < lines.size()) text += lines[static_cast<size_t>(sheet)];
  if (job.describe) {
    static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    const sc5host::CivilDate base = sc5host::dateOfSerial(61, dateBase);
    text.insert(0, shownName + ": SuperCalc 5, " + std::to_string(sheets) +
                       (sheets == 1 ? " sheet" : " sheets") + "; date serial 61 is " +
                       std::to_string(base.day) + " " + kMonths[(base.month - 1) % 12] + " " +
                       std::to_string(base.year) + " (Julian Day " + std::to_string(dateBase) +
                       ")\n");
  }
  return writeListing(job, text);
}

// With --columns, says so of a sheet of which no stored cell lies in the
// range (its output is then empty), since nothing else would.
void noteEmptyRange(const Job& job, const std::string& input, int sheet, int64_t cells,
                    const Complain& complain) {
  const sc5host::ColumnRange& range = job.write.range;
  const sc5host::ColumnRange every;
  if ((range.first == every.first && range.last == every.last) || cells != 0) return;
  std::string columns = columnHeading(range.first);
  if (range.last != range.first) {
    columns += ':';
    columns += columnHeading(range.last);
  }
  complain(displayName(input),
           "sheet " + std::to_string(sheet + 1) + " has no cells in columns " + columns);
}

// What one input's sheets came to.
struct SheetsRead {
  bool ok = true;        // every output written so far
  int sheets = 0;        // sheets met
  bool stopped = false;  // the job's keepGoing said stop
};

// Where each sheet of the file begins, found by a pass that skips every
// sheet; the reader is left after the last.
std::vector<sc5host::Reader::Place> sheetPlaces(sc5host::Reader& reader) {
  std::vector<sc5host::Reader::Place> places;
  NullSink skip;
  for (sc5host::Reader::Place place = reader.place(); reader.readSheet(skip);
       place = reader.place())
    places.push_back(place);
  return places;
}

// The selected sheets into one output in the order they were asked for,
// when that is not the file's: each returned to from where it begins.
SheetsRead writeInOrderAsked(sc5host::Reader& reader, const Job& job, const std::string& input,
                             OpenedOutput& whole, const Complain& complain) {
  const FormatInfo& format = formatInfo(job.format);
  const std::vector<sc5host::Reader::Place> places = sheetPlaces(reader);
  const sc5host::Reader::Place end = reader.place();
  SheetsRead result{true, static_cast<int>(places.size())};
  for (const int sheet : job.sheets) {
    if (sheet >= result.sheets) continue;  // said once the output is complete
    reader.returnTo(places[static_cast<size_t>(sheet)]);
    const int64_t cellsBefore = reader.storedCells();
    writeJobSheet(reader, *whole.writer, job, format.needsExtent, nullptr);
    noteEmptyRange(job, input, sheet, reader.storedCells() - cellsBefore, complain);
    if (!writtenSoFar(whole, complain)) return {false, result.sheets};
  }
  reader.returnTo(end);
  return result;
}

// Every selected sheet into one output, completed (not yet in place); a
// format of one sheet per file takes the first selected sheet only.
SheetsRead writeWholeFile(sc5host::Reader& reader, const Job& job, const std::string& input,
                          const std::string& path, OpenedOutput& whole, const Complain& complain,
                          const Steps* steps) {
  SheetsRead result;
  if (!openOutput(job, path, input, whole, complain)) return {false, 0};
  if (!std::is_sorted(job.sheets.begin(), job.sheets.end()))
    return writeInOrderAsked(reader, job, input, whole, complain);
  const FormatInfo& format = formatInfo(job.format);
  NullSink skip;
  int written = 0;
  // A format that lays out its sheets from their extent writes them in one
  // pass where its writer can; should a sheet prove the layout short, the
  // output is begun again and every sheet measured first.
  bool measure = format.needsExtent && (plansRows(job) || !whole.writer->writesInOnePass());
  const sc5host::Reader::Place start = reader.place();
  int toldUpTo = 0;  // sheets whose columns were noted once
  for (;; ++result.sheets) {
    const bool wanted = selected(job, result.sheets) && !(format.sheetPerFile && written > 0);
    int64_t cellsBefore = reader.storedCells();
    const sc5host::Reader::Place sheetStart = reader.place();
    SheetEnd end = wanted ? writeJobSheet(reader, *whole.writer, job, measure, steps)
                   : reader.readSheet(skip) ? SheetEnd::Read
                                            : SheetEnd::NoMore;
    if (end == SheetEnd::Read && wanted && !measure && whole.writer->needsSheetAgain()) {
      // The writer lost what it held back of the sheet, nothing of it
      // written: this sheet and the rest are measured first.
      reader.returnTo(sheetStart);
      measure = true;
      cellsBefore = reader.storedCells();
      end = writeJobSheet(reader, *whole.writer, job, measure, steps);
    }
    if (end == SheetEnd::Stopped) return {false, result.sheets + 1, true};
    const bool more = end == SheetEnd::Read;
    if (more && !measure && whole.writer->needsMeasuring()) {
      whole.output->abandon();
      whole.writer.reset();  // its further pages are abandoned with it
      whole.output.reset();
      if (!openOutput(job, path, input, whole, complain)) return {false, result.sheets + 1};
      reader.returnTo(start);
      measure = true;
      toldUpTo = std::max(toldUpTo, result.sheets);
      result.sheets = -1;
      written = 0;
      continue;
    }
    if (!more) break;
    if (wanted) {
      ++written;
      if (result.sheets >= toldUpTo)
        noteEmptyRange(job, input, result.sheets, reader.storedCells() - cellsBefore, complain);
    }
    if (!writtenSoFar(whole, complain)) return {false, result.sheets + 1};
    // A part of a sheet ends the reading (the rest of its sheet unread).
    if (wanted && job.rows) {
      ++result.sheets;
      break;
    }
  }
  if (format.sheetPerFile && job.sheets.empty() && result.sheets > 1)
    complain(displayName(input), "has " + std::to_string(result.sheets) +
                                     " sheets; sheet 1 was written (--sheet N for sheet N, "
                                     "-o DIR/ for a file per sheet)");
  return result;
}

// Each selected sheet from `firstSheet` on into an output of its own, each
// completed as its sheet ends.
SheetsRead writeSheetPerFile(sc5host::Reader& reader, const Job& job, const std::string& input,
                             const std::string& base, std::vector<OpenedOutput>& outputs,
                             const Complain& complain, const Steps* steps, int firstSheet = 0) {
  SheetsRead result;
  result.sheets = firstSheet;
  const FormatInfo& format = formatInfo(job.format);
  NullSink skip;
  for (;; ++result.sheets) {
    const int sheet = result.sheets;
    if (!selected(job, sheet)) {
      if (!reader.readSheet(skip)) break;
      continue;
    }
    OpenedOutput& one = outputs.emplace_back();
    if (!openOutput(job, sheetPath(base, sheet, format), input, one, complain))
      return {false, sheet};
    const int64_t cellsBefore = reader.storedCells();
    const SheetEnd end = writeJobSheet(reader, *one.writer, job, format.needsExtent, steps);
    if (end == SheetEnd::Stopped) return {false, sheet + 1, true};
    if (end == SheetEnd::NoMore) {
      one.output->abandon();
      outputs.pop_back();
      break;
    }
    noteEmptyRange(job, input, sheet, reader.storedCells() - cellsBefore, complain);
    if (reader.inputFailed()) break;
    if (!completeOutput(one, complain)) return {false, sheet + 1};
    // Past the first few, each sheet's file is synced and closed as it
    // ends, so that an input of many sheets holds few files open.
    constexpr size_t kOpenSheets = 8;
    if (outputs.size() > kOpenSheets &&
        !syncOutput(outputs[outputs.size() - 1 - kOpenSheets], complain))
      return {false, sheet + 1};
    // A part of a sheet ends the reading (the rest of its sheet unread).
    if (job.rows) {
      ++result.sheets;
      break;
    }
  }
  return result;
}

// Files an earlier, longer run wrote under the names this input's outputs
// would take beyond this run's set: pages past the last page (of a paged
// format), sheets past the input's last sheet.  Such a run wrote them one
// after another, so they end at the first name free; only regular files
// are taken, and never an input.
std::vector<std::string> staleSiblings(const Job& job, const std::vector<OpenedOutput>& outputs,
                                       bool perSheet, const std::string& base, int sheets) {
  std::vector<std::string> stale;
  const auto earlier = [&](const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !isAnInput(path, job);
  };
  if (perSheet) {
    for (int sheet = sheets; sheet < kMostSheets; ++sheet) {
      std::string path = sheetPath(base, sheet, formatInfo(job.format));
      if (!earlier(path)) break;
      stale.push_back(std::move(path));
    }
  } else if (formatInfo(job.format).paged && outputs.size() == 1 &&
             outputs[0].writer->options().pages.path) {
    const std::string& first = outputs[0].output->path();
    for (int page = static_cast<int>(outputs[0].writer->files().size()) + 1;; ++page) {
      std::string path = pagePath(first, page);
      if (!earlier(path)) break;
      stale.push_back(std::move(path));
    }
  }
  return stale;
}

// One sheet of an input read on a reader of its own, for the sheets
// converted side by side.
struct SheetSlot {
  sc5host::Reader::Place start;  // where its reader began
  sc5host::Reader::Place ended;  // where its reader stood after it
  OpenedOutput output;           // a selected sheet's, written, completed and synced
  WriteFailure written;          // the output's first failure
  bool opened = true;            // its output could be opened (said when it could not)
  bool more = false;             // the sheet was there to read
  bool failed = false;           // its reader could not read
  int64_t cells = 0;             // stored cells read
  int truncated = -1;            // the sheet was cut short: its index
};

// The sheets of an input with an output each (-o DIR/), converted side by
// side: each sheet on a reader of its own, opened on the same file and
// started at the sheet's offset in the file's directory, the input's
// threads shared among them.  A sheet is kept when the reader of the sheet
// before it ended where it began, which is where reading on would have
// begun it; from the first that was not, the sheets are read again in
// order as one reader reads them.  Null when the input is not one for it:
// standard input, one thread, fewer than two sheets selected, no
// directory.
std::optional<SheetsRead> writeSheetsSideBySide(const sc5host::Module& module,
                                                sc5host::Reader& reader, const Job& job,
                                                const std::string& input, const std::string& base,
                                                std::vector<OpenedOutput>& outputs,
                                                const Complain& complain, int& truncatedSheet) {
  const int threads = job.write.threads;
  if (threads < 2 || input == "-" || job.rows || job.keepGoing || plansRows(job))
    return std::nullopt;
  sc5host::Failure error;
  const std::unique_ptr<sc5host::InputFile> file = sc5host::openInput(input, error);
  if (!file) return std::nullopt;
  const std::vector<uint32_t> offsets = sc5host::sheetOffsets(*file);
  const int sheets = static_cast<int>(offsets.size());
  int wanted = 0;
  for (int sheet = 0; sheet < sheets; ++sheet) wanted += selected(job, sheet) ? 1 : 0;
  if (wanted < 2) return std::nullopt;

  const FormatInfo& format = formatInfo(job.format);
  const sc5host::Reader::Place opened = reader.place();
  std::vector<SheetSlot> slots(static_cast<size_t>(sheets));
  for (int sheet = 0; sheet < sheets; ++sheet)
    slots[static_cast<size_t>(sheet)].start =
        sheet == 0 ? opened
                   : sc5host::sheetStart(opened, sheet, offsets[static_cast<size_t>(sheet)]);
  const int atOnce = std::min(threads, sheets);
  Job each = job;
  each.write.threads = std::max(1, threads / atOnce);
  std::atomic<int> next{0};
  const auto work = [&] {
    for (int sheet = next++; sheet < sheets; sheet = next++) {
      SheetSlot& slot = slots[static_cast<size_t>(sheet)];
      sc5host::Failure failure;
      auto in = sc5host::openInput(input, failure);
      if (!in) {
        slot.failed = true;
        continue;
      }
      sc5host::Reader own(module, std::move(in), job.write.range, job.progress);
      if (!own.open(failure)) {
        slot.failed = true;
        continue;
      }
      own.returnTo(slot.start);
      if (!selected(job, sheet)) {
        NullSink skip;
        slot.more = own.readSheet(skip);
      } else if ((slot.opened = openOutput(each, sheetPath(base, sheet, format), input, slot.output,
                                           complain))) {
        slot.more = writeSheet(own, *slot.output.writer, format.needsExtent);
        // Completed and synced here, so that a file of many sheets holds
        // few files open; said, in order, once the sheets are kept.
        slot.written = slot.output.writer->failure();
        std::string unwritten;
        if (slot.written.reason.empty()) {
          slot.output.writer->endFile();
          if (!slot.output.writer->finish(unwritten) || !slot.output.writer->sync(unwritten))
            slot.written = {slot.output.output->path(), unwritten};
        }
      }
      slot.ended = own.place();
      slot.cells = own.storedCells();
      slot.truncated = own.truncatedSheet();
      slot.failed = own.inputFailed();
    }
  };
  {
    std::vector<std::thread> helpers;
    for (int t = 1; t < atOnce; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
  }

  // The sheets kept: every one up to the first whose reader began
  // elsewhere than the reader before it ended (or that could not read).
  int kept = 0;
  while (kept < sheets && !slots[static_cast<size_t>(kept)].failed &&
         (kept == 0 || startsWhereEnded(slots[static_cast<size_t>(kept)].start,
                                        slots[static_cast<size_t>(kept - 1)].ended)))
    ++kept;
  SheetsRead result;
  for (int sheet = 0; sheet < sheets; ++sheet) {
    SheetSlot& slot = slots[static_cast<size_t>(sheet)];
    if (sheet >= kept || !result.ok) {
      if (slot.output.output) slot.output.output->abandon();
      continue;
    }
    result.sheets = sheet + 1;
    if (slot.truncated >= 0 && truncatedSheet < 0) truncatedSheet = slot.truncated;
    if (!selected(job, sheet)) continue;
    if (!slot.opened) {
      result.ok = false;
      continue;
    }
    noteEmptyRange(job, input, sheet, slot.cells, complain);
    if (!slot.written.reason.empty()) {
      complain(slot.written.path, slot.written.reason);
      slot.output.output->abandon();
      result.ok = false;
      continue;
    }
    outputs.push_back(std::move(slot.output));
  }
  if (!result.ok || kept == sheets) return result;
  // On from the end of the last sheet kept, as one reader reads.
  reader.returnTo(slots[static_cast<size_t>(kept - 1)].ended);
  SheetsRead rest = writeSheetPerFile(reader, job, input, base, outputs, complain, nullptr, kept);
  if (reader.truncatedSheet() >= 0 && truncatedSheet < 0) truncatedSheet = reader.truncatedSheet();
  return rest;
}

}  // namespace

int64_t creationTime(const std::string& input) {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    char* end = nullptr;
    const long long seconds = std::strtoll(epoch, &end, 10);
    if (end != nullptr && *end == '\0' && seconds >= 0) return seconds;
  }
  struct stat info {};
  if (input != "-" && stat(input.c_str(), &info) == 0) return info.st_mtime;
  return static_cast<int64_t>(std::time(nullptr));
}

bool writeSheet(sc5host::Reader& reader, FormatWriter& writer, bool measureFirst,
                const PipelineShape* shape) {
  return writeSheetOf(reader, writer, measureFirst, nullptr, shape) == SheetEnd::Read;
}

std::unique_ptr<Output> openListing(const Job& job, std::string& error) {
  if (isAnInput(job.output, job)) {
    error = "refusing to write over an input";
    return nullptr;
  }
  return Output::file(job.output, error);
}

std::string stemOf(const std::string& input) {
  return input == "-" ? std::string("stdin") : fs::path(input).stem().string();
}

Converted convertInput(const sc5host::Module& module, const std::string& input, const Job& job,
                       const Complain& complain, Committer* committer) {
  const Converted failed;
  sc5host::Failure error;
  auto file = sc5host::openInput(input, error);
  if (!file) {
    complain(displayName(input), error.message);
    return failed;
  }
  // The bytes read, for the share keepGoing is told.
  sc5host::ReadProgress ownProgress;
  sc5host::ReadProgress* progress =
      job.progress != nullptr || !job.keepGoing ? job.progress : &ownProgress;
  const Steps steps{job.rows.value_or(RowSpan{}), job.keepGoing, progress ? *progress : ownProgress,
                    static_cast<double>(std::max<uint64_t>(file->size, 1))};
  const Steps* stepped = job.rows || job.keepGoing ? &steps : nullptr;
  sc5host::Reader reader(module, std::move(file), job.write.range, progress);
  if (!reader.open(error)) {
    complain(displayName(input), error.message);
    return failed;
  }
  // The first sheet cut short, when sheets were read side by side.
  int truncatedSheet = -1;
  const auto converted = [&] {
    return Converted{Converted::End::Done,
                     truncatedSheet >= 0 ? truncatedSheet : reader.truncatedSheet()};
  };
  if (job.listSheets) {
    if (!listSheets(reader, job, input)) {
      complain(job.listing != nullptr ? job.listing->path() : displayName(input),
               job.listing != nullptr
                   ? job.listing->failure()
                   : std::string("cannot write to standard output: ") + std::strerror(errno));
      return failed;
    }
    return converted();
  }

  const FormatInfo& format = formatInfo(job.format);
  const bool perSheet = job.destination == Destination::Directory && format.sheetPerFile;
  const std::string base = job.destination == Destination::Directory
                               ? (fs::path(job.output) / stemOf(input)).string()
                               : std::string();
  // Every output of this input; abandoned (their temporary files removed)
  // unless all of them are complete.
  std::vector<OpenedOutput> outputs;
  SheetsRead read;
  if (perSheet) {
    const std::optional<SheetsRead> sideBySide =
        writeSheetsSideBySide(module, reader, job, input, base, outputs, complain, truncatedSheet);
    read = sideBySide ? *sideBySide
                      : writeSheetPerFile(reader, job, input, base, outputs, complain, stepped);
  } else {
    const std::string path = job.destination == Destination::StandardOutput ? "-"
                             : job.destination == Destination::File         ? job.output
                                                                    : base + format.extensions[0];
    read = writeWholeFile(reader, job, input, path, outputs.emplace_back(), complain, stepped);
    if (read.ok) read.ok = completeOutput(outputs.back(), complain);
  }
  if (read.stopped) return {Converted::End::Stopped};
  if (reader.inputFailed()) {
    complain(displayName(input), reader.failure().message);
    return failed;
  }
  if (!read.ok) return failed;
  for (const int wanted : job.sheets)
    if (wanted >= read.sheets) {
      complain(displayName(input), "has no sheet " + std::to_string(wanted + 1) + " (it has " +
                                       std::to_string(read.sheets) + ")");
      return failed;
    }
  InputOutputs commit{{}, staleSiblings(job, outputs, perSheet, base, read.sheets)};
  commit.outputs = std::move(outputs);
  if (committer != nullptr) {
    committer->hand(std::move(commit));
  } else if (!commitOutputs(commit, complain)) {
    return failed;
  }
  // A cut file's outputs stay written: they hold what it holds.
  return converted();
}

bool convertFile(const sc5host::Module& module, const std::string& input, const Job& job,
                 const Complain& complain, Committer* committer) {
  const Converted converted = convertInput(module, input, job, complain, committer);
  if (converted.end != Converted::End::Done) return false;
  if (converted.truncatedSheet < 0) return true;
  complain(displayName(input), "truncated inside sheet " +
                                   std::to_string(converted.truncatedSheet + 1) +
                                   "; what it holds was converted");
  return false;
}

}  // namespace sc5convert
