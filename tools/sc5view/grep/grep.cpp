// Searching files side by side: each file on one thread, read through the
// module with no empty cells, each stored cell's text (or value) matched
// once, the lines made in the thread's own buffer.
#include "grep.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "cell_ref.h"
#include "cpu_count.h"
#include "description_json.h"
#include "encoding.h"
#include "formats.h"
#include "grep_inputs.h"
#include "grep_options.h"
#include "grep_output.h"
#include "number_text.h"
#include "reader.h"
#include "terminal_text.h"
#include "value_kind.h"
#include "writer.h"

namespace sc5view {

namespace {

using sc5host::CellKind;

// grep's colours: file names magenta, places green, separators cyan,
// matches bold red.
constexpr const char* kFileColour = "\033[35m";
constexpr const char* kPlaceColour = "\033[32m";
constexpr const char* kSeparatorColour = "\033[36m";
constexpr const char* kMatchColour = "\033[01;31m";
constexpr const char* kPlain = "\033[m";

// One copy, filled by runGrep before the threads start and only read by them. The pointers refer
// to locals of runGrep, which joins its threads before it returns.
struct Settings {
  const GrepOptions* options = nullptr;
  const GrepPattern* pattern = nullptr;
  const sc5host::Module* module = nullptr;
  sc5convert::WriteOptions write;
  bool colour = false;
};

// What searching the files came to, for the exit status.
struct Outcome {
  // For the listing of files without a selection this is set by a file that had none, so it means
  // that something was listed.
  std::atomic<bool> selected{false};
  std::atomic<bool> failed{false};
  std::atomic<bool> stopAll{false};  // -q has its answer
};

std::mutex complaintsMutex;

// Callable from every searching thread. The lock keeps complaints whole, and both strings go
// through terminalSafe because a file name or message may hold control characters.
void complain(const std::string& file, const std::string& what) {
  std::lock_guard lock(complaintsMutex);
  std::fprintf(stderr, "sc5view grep: %s: %s\n", sc5host::terminalSafe(file).c_str(),
               sc5host::terminalSafe(what).c_str());
}

// One file's search: a sink that matches each stored cell as it comes.
class FileSearch : public sc5host::CellSink {
 public:
  // Holds references to the file name, the buffer and the settings, so the caller's objects must
  // outlive the search.
  FileSearch(const Settings& settings, const std::string& file, std::string& out,
             GrepOutput& output, size_t index, Outcome& outcome)
      : s_(settings),
        o_(*settings.options),
        file_(file),
        out_(out),
        output_(output),
        index_(index),
        outcome_(outcome),
        matcher_(*settings.pattern) {
    // Reading may end at the first selected cell where nothing after it counts.
    stopsEarly_ = o_.quiet || o_.maxCount >= 0 || o_.listing == GrepListing::FilesWith ||
                  o_.listing == GrepListing::FilesWithout;
  }

  // Counts cells, not matches: a cell with three matches adds one. It goes no higher than a
  // positive maxCount, since the search stops there.
  int64_t selected() const { return selected_; }
  bool overLimit() const { return overLimit_; }
  bool stopped() const { return stop_; }

  void sheetStart(const sc5host::SheetStart& start) override {
    sheet_ = start.index;
    dateBase_ = start.dateBase;
    sheetName_ = sc5host::sheetName(sheet_);
  }

  // Builds the shown text, picks the text to search, matches once, then applies inversion and
  // either counts the cell or also writes its line. Cells that still arrive after stop_ is set are
  // ignored.
  void cell(const sc5host::Cell& cell) override {
    if (stop_ || cell.kind == CellKind::Empty) return;
    shown_.clear();
    sc5convert::appendCellText(shown_, cell, dateBase_, s_.write);
    std::string_view searched = shown_;
    if (o_.value) {
      value_.clear();
      if (cell.kind == CellKind::Text) {
        value_ = shown_;
      } else if (cell.kind == CellKind::Number) {
        char digits[sc5host::kNumberRoom];
        value_.assign(digits, sc5host::writeShortest(digits, cell.value));
      } else {
        value_ = shown_;  // a special value has no other: its marker
      }
      // From here searched views value_, not shown_. textLine tells the two apart by their data
      // pointers, so this holds even where both have the same characters.
      searched = value_;
    }
    size_t begin = 0, end = 0;
    GrepMatcher::Result result = matcher_.find(searched, 0, begin, end);
    if (result == GrepMatcher::Result::OverLimit) {
      // Only the first such cell of a file is reported; later ones are counted as unmatched
      // silently. The flag also makes searchFile mark the run as failed.
      if (!overLimit_)
        complain(file_, sheetName_ + "!" + sc5host::reference(cell.row, cell.column) +
                            ": the pattern took more than its limit of work; taken as no match");
      overLimit_ = true;
      // Under inversion this cell therefore becomes a selected one.
      result = GrepMatcher::Result::NoMatch;
    }
    // Without inversion a NoMatch gives false == false and returns; with it a Match gives true ==
    // true and returns. The other two combinations go on as selected.
    if ((result == GrepMatcher::Result::Match) == o_.invert) return;
    ++selected_;
    if (o_.quiet) {
      // Ends the other files too: their pause() and the loops in searchFile look at this flag.
      outcome_.stopAll = true;
    } else if (o_.listing == GrepListing::Cells) {
      if (o_.json) {
        jsonLine(cell);
      } else {
        // A cell selected by inversion has no match, so it gets the empty range 0 to 0 and nothing
        // is marked.
        textLine(cell, searched, result == GrepMatcher::Result::Match ? begin : 0,
                 result == GrepMatcher::Result::Match ? end : 0);
      }
      // Checked only after a complete line, so a long result goes out in parts that never split a
      // line.
      if (out_.size() >= 64 * 1024) output_.write(index_, out_);
    }
    // A negative maxCount means no limit. With maxCount 2 the second selected cell is still
    // written above, and then the search stops.
    if (o_.quiet || o_.listing == GrepListing::FilesWith ||
        o_.listing == GrepListing::FilesWithout || (o_.maxCount >= 0 && selected_ >= o_.maxCount))
      stop_ = true;
  }

  bool pause() override { return stop_ || outcome_.stopAll; }
  // The second value is true in just those modes in which cell() can set stop_ or stopAll, so it
  // has to be kept in step with the conditions there.
  sc5host::SinkNeeds needs() const override { return {false, stopsEarly_}; }

 private:
  // A ':' between the parts of a line, in colour the colour of what follows.
  void separator(const char* following) {
    if (s_.colour) {
      out_ += kSeparatorColour;
      out_ += ':';
      out_ += following;
    } else {
      out_ += ':';
    }
  }

  // Appends one FILE:SHEET!CELL:text line to the buffer. begin and end are the first match within
  // searched, already found by cell(), so the pattern is run again only to mark further matches.
  void textLine(const sc5host::Cell& cell, std::string_view searched, size_t begin, size_t end) {
    // Names and texts as a terminal may show them (controls written \xHH).
    if (s_.colour) out_ += kFileColour;
    sc5host::appendTerminalSafe(out_, file_);
    separator(kPlaceColour);
    out_ += sheetName_;
    out_ += '!';
    out_ += sc5host::reference(cell.row, cell.column);
    separator(kPlain);
    // The line shows the text shown; its matches are marked where the
    // searched text is that text.
    const std::string_view shown = shown_;
    // With --value the offsets belong to value_ and would mark the wrong characters of the shown
    // text, so the line is left unmarked.
    if (!s_.colour || begin == end || searched.data() != shown_.data()) {
      sc5host::appendTerminalSafe(out_, shown);
    } else {
      // For "abcabc" and the pattern bc the first range is 1 to 3: "a" is written plain, "bc"
      // marked, and from becomes 3. The next range is 4 to 6, which brings from to the end and
      // leaves the loop.
      size_t from = 0;
      // An empty match ends the marking, as it would not move from forward. The text after from is
      // then written plain below, so nothing is lost.
      while (begin < end) {
        sc5host::appendTerminalSafe(out_, shown.substr(from, begin - from));
        out_ += kMatchColour;
        sc5host::appendTerminalSafe(out_, shown.substr(begin, end - begin));
        out_ += kPlain;
        from = end;
        if (from >= shown_.size() ||
            matcher_.find(shown_, from, begin, end) != GrepMatcher::Result::Match)
          break;
      }
      sc5host::appendTerminalSafe(out_, shown.substr(from));
    }
    out_ += '\n';
  }

  void jsonLine(const sc5host::Cell& cell) {
    out_ += "{\"file\":";
    sc5convert::appendJsonString(out_, file_);
    out_ += ",\"sheet\":";
    // sheet_ counts from 0 and the output from 1.
    out_ += std::to_string(sheet_ + 1);
    out_ += ",\"name\":\"";
    out_ += sheetName_;
    out_ += "\",\"cell\":\"";
    out_ += sc5host::reference(cell.row, cell.column);
    out_ += "\",\"kind\":\"";
    out_ += sc5host::valueKindName(sc5host::valueKind(cell));
    out_ += "\",\"value\":";
    // Text is given as a string and a number as its shortest digits, independent of the cell's
    // format. Other kinds have null here, and their marker appears only under "text".
    if (cell.kind == CellKind::Text) {
      sc5convert::appendJsonString(out_, shown_);
    } else if (cell.kind == CellKind::Number) {
      char digits[sc5host::kNumberRoom];
      out_.append(digits, sc5host::writeShortest(digits, cell.value));
    } else {
      out_ += "null";
    }
    out_ += ",\"text\":";
    sc5convert::appendJsonString(out_, shown_);
    out_ += "}\n";
  }

  const Settings& s_;
  const GrepOptions& o_;
  const std::string& file_;
  std::string& out_;
  GrepOutput& output_;
  size_t index_;
  Outcome& outcome_;
  GrepMatcher matcher_;
  bool stopsEarly_ = false;
  bool stop_ = false;
  bool overLimit_ = false;
  int64_t selected_ = 0;
  int sheet_ = 0;
  int32_t dateBase_ = 0;
  std::string sheetName_;
  // Members rather than locals so that their storage is reused from cell to cell.
  std::string shown_, value_;
};

// Writes the line for a whole file; a null count gives the name alone.
void fileLine(const Settings& s, const std::string& file, std::string& out, const int64_t* count) {
  const GrepOptions& o = *s.options;
  if (o.json) {
    out += "{\"file\":";
    sc5convert::appendJsonString(out, file);
    if (count != nullptr) out += ",\"count\":" + std::to_string(*count);
    out += "}\n";
    return;
  }
  if (s.colour) out += kFileColour;
  sc5host::appendTerminalSafe(out, file);
  if (s.colour) out += kPlain;
  if (count != nullptr) {
    if (s.colour) out += kSeparatorColour;
    out += ':';
    if (s.colour) out += kPlain;
    out += std::to_string(*count);
  }
  out += '\n';
}

// Searches one input from opening to its last line. Each return passes through output.end for this
// index; if something throws, the caller makes that call instead.
void searchFile(const Settings& s, const std::string& file, size_t index, GrepOutput& output,
                Outcome& outcome) {
  const GrepOptions& o = *s.options;
  std::string out;
  const std::string shown = file == "-" ? "(standard input)" : file;
  sc5host::Failure error;
  auto input = sc5host::openInput(file, error);
  std::unique_ptr<sc5host::Reader> reader;
  if (input) {
    reader = std::make_unique<sc5host::Reader>(*s.module, std::move(input));
    if (!reader->open(error)) reader.reset();
  }
  if (!reader) {
    if (error.code == sc5host::FailureCode::NotSuperCalc5) {
      // Passed over, as grep passes over a binary file: no error.
      complain(shown, "not a SuperCalc 5 file; passed over");
    } else {
      complain(shown, error.message);
      outcome.failed = true;
    }
    output.end(index, out);
    return;
  }
  FileSearch search(s, shown, out, output, index, outcome);
  // With a limit of 0 no sheet is read, but the file has still been opened and checked. It then
  // counts as having nothing selected: a count of 0, or a name in the listing of files without.
  if (o.maxCount != 0) {
    while (!search.stopped() && !outcome.stopAll && reader->startSheet(search)) {
      // The break leaves only this sheet; the outer condition then sees the same flags and starts
      // no further one.
      while (reader->continueSheet())
        if (search.stopped() || outcome.stopAll) break;
    }
  }
  if (reader->inputFailed()) {
    complain(shown, reader->failure().message);
    // A failed read sets the error status, while a file cut short only gets a complaint and keeps
    // its results.
    outcome.failed = true;
  } else if (const int cut = reader->truncatedSheet(); cut >= 0) {
    complain(shown,
             "cut short inside sheet " + std::to_string(cut + 1) + "; searched as far as it reads");
  }
  if (search.overLimit()) outcome.failed = true;
  const int64_t selected = search.selected();
  // Whether this file counts towards exit status 0. The listing of files without turns it round,
  // but under quiet the switch is skipped and a selected cell decides.
  bool listed = selected > 0;
  if (!o.quiet) {
    switch (o.listing) {
      case GrepListing::Cells: break;
      case GrepListing::Count: fileLine(s, shown, out, &selected); break;
      case GrepListing::FilesWith:
        if (selected > 0) fileLine(s, shown, out, nullptr);
        break;
      case GrepListing::FilesWithout:
        listed = selected == 0;
        if (listed) fileLine(s, shown, out, nullptr);
        break;
    }
  }
  if (listed) outcome.selected = true;
  output.end(index, out);
}

// An explicit choice wins over the environment. Any other word falls through to the checks of
// NO_COLOR, TERM and whether standard output is a terminal.
bool wantsColour(const std::string& when) {
  if (when == "always") return true;
  if (when == "never") return false;
  const char* noColor = std::getenv("NO_COLOR");
  if (noColor != nullptr && *noColor != '\0') return false;
  const char* term = std::getenv("TERM");
  if (term != nullptr && std::string_view(term) == "dumb") return false;
  return isatty(STDOUT_FILENO) != 0;
}

}  // namespace

int runGrep(int argc, char** argv) {
  GrepOptions options;
  // A negative status means the options were read and the search goes on; any other is the exit
  // status.
  if (const int status = parseGrepOptions(argc, argv, options); status >= 0) return status;
  std::string error;
  const std::optional<GrepPattern> pattern =
      GrepPattern::make(options.pattern, options.match, error);
  if (!pattern) {
    std::fprintf(stderr, "sc5view grep: %s\n", sc5host::terminalSafe(error).c_str());
    return 2;
  }
  Settings settings;
  settings.options = &options;
  settings.pattern = &*pattern;
  if (!options.encoding.empty() &&
      !sc5host::encodingByName(options.encoding, settings.write.encoding)) {
    std::fprintf(stderr, "sc5view grep: --encoding: not a code page: %s\n",
                 sc5host::terminalSafe(options.encoding).c_str());
    return 2;
  }
  // Texts as the CSV and JSON exports show them: dates in ISO 8601, general
  // numbers to full precision.
  const sc5convert::FormatInfo& shown = sc5convert::formatInfo(sc5convert::Format::Csv);
  settings.write.render.isoDates = shown.isoDates;
  settings.write.render.fullPrecision = shown.fullPrecision;
  settings.colour = !options.json && !options.quiet && wantsColour(options.color);
  sc5host::Module module;
  if (!sc5host::loadModule(options.modulePath, module, error)) {
    std::fprintf(stderr, "sc5view grep: %s\n", sc5host::terminalSafe(error).c_str());
    return 2;
  }
  settings.module = &module;

  const std::vector<std::string> inputs = grepInputs(options.paths);
  // No more threads than inputs: 8 jobs for 3 files give 3. With no inputs the minimum still gives
  // 1, whose loop ends at once.
  const int threads =
      std::max(1, std::min<int>(options.jobs > 0 ? options.jobs : sc5host::usableCpus(),
                                static_cast<int>(inputs.size())));
  GrepOutput output(inputs.size(), options.unordered, 4 * static_cast<size_t>(threads), stdout);
  Outcome outcome;
  std::atomic<size_t> next{0};
  const auto work = [&] {
    // The atomic increment hands each index to exactly one thread, in rising order, so a slow file
    // holds up only its own thread.
    for (size_t i = next++; i < inputs.size(); i = next++) {
      output.begin(i);
      // Files left over after the answer is known are not opened, but their indexes are still
      // begun and ended.
      if (outcome.stopAll) {
        std::string none;
        output.end(i, none);
        continue;
      }
      // An exception leaving a thread's function would end the whole process. Caught here, it
      // costs one file and the exit status, and the thread takes the next index.
      try {
        searchFile(settings, inputs[i], i, output, outcome);
      } catch (const std::exception& e) {
        complain(inputs[i], e.what());
        outcome.failed = true;
        std::string none;
        output.end(i, none);
      }
    }
  };
  if (threads > 1) {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
  } else {
    work();
  }
  if (std::fflush(stdout) != 0 || !output.ok()) {
    std::fprintf(stderr, "sc5view grep: cannot write to standard output\n");
    return 2;
  }
  // Under quiet a selected cell outweighs failures in other files. Otherwise a failure gives 2
  // even when cells were selected.
  if (options.quiet && outcome.selected) return 0;
  if (outcome.failed) return 2;
  return outcome.selected ? 0 : 1;
}

}  // namespace sc5view
