// Reading for the interactive view: marks every few rows, restores, and
// pauses once the rows asked for are complete.
#include "file_view.h"

#include <algorithm>
#include <cctype>

#include "host_file.h"

namespace sc5host {

namespace {

using Place = Reader::Place;

// A position record does not carry the display attributes of the row the
// module read last: restored, it gives the cells of the first stored row
// after it whatever row attributes the module read before, until the next
// row's record.  So each mark keeps that row (its stale row), and rows are
// read only from a mark whose stale row lies before them.
constexpr int32_t kStaleUnknown = -2;  // not passed beyond yet
constexpr int32_t kNoStaleRow = -1;    // no stored cell follows, or the sheet's start

struct SheetMarks {
  SheetStart start;
  int32_t perMark = 1;       // rows from one mark to the next
  Place before;              // before the sheet
  Place after;               // after its end, once it has ended
  std::vector<Place> marks;  // marks[j]: before row j * rowsPerMark (marks[0]: the sheet's start)
  std::vector<int32_t> staleRows;  // of each mark: the first row holding a stored cell after it
  int32_t lastRow = -1;            // of a stored cell, seen so far
  int32_t lastColumn = -1;
  bool ended = false;
};

bool containsFolded(const std::string& haystack, const std::string& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                     [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) ==
                              std::tolower(static_cast<unsigned char>(b));
                     }) != haystack.end();
}

// The file's global part as the module's open walks it: the signature, a
// first record, then records passed over up to the sheet directory, whose
// body holds a 4-byte offset per sheet.
constexpr uint32_t kSignatureSize = 12;
constexpr int kDirectoryRecord = 33;
constexpr uint32_t kLargestDirectory = 1020;

class Bytes {
 public:
  explicit Bytes(InputFile& input) : input_(input) {}
  // The byte at the reading position, or -1 at the end (or a failure).
  int next() {
    uint8_t byte = 0;
    uint32_t count = 0;
    if (input_.host.read(&input_.host, &byte, 1, &count) != 0 || count != 1) return -1;
    ++offset_;
    return byte;
  }
  void skip(uint32_t length) {
    offset_ += length;
    input_.host.seek(&input_.host, 0,
                     static_cast<int32_t>(std::min<uint64_t>(offset_, 0x7FFFFFFF)));
  }

 private:
  InputFile& input_;
  uint64_t offset_ = 0;
};

}  // namespace

int sheetsInDirectory(InputFile& input) {
  input.host.seek(&input.host, 0, 0);
  Bytes bytes(input);
  int sheets = 0;
  for (uint32_t i = 0; i < kSignatureSize; ++i)
    if (bytes.next() < 0) sheets = -1;
  while (sheets == 0) {
    const int type = bytes.next();
    int length = bytes.next();
    if (type < 0 || length < 0) break;
    if (length >= 0x80) {
      const int low = bytes.next();
      if (low < 0) break;
      length = (length - 0x80) * 256 + low;
    }
    const auto size = static_cast<uint32_t>(length);
    if (type == kDirectoryRecord) {
      if (size > 0 && size % 4 == 0 && size <= kLargestDirectory)
        sheets = static_cast<int>(size / 4);
      break;
    }
    bytes.skip(size);
  }
  input.host.seek(&input.host, 0, 0);
  input.readPastEnd = false;
  return std::max(sheets, 0);
}

struct FileView::State : CellSink {
  InputFile* input;  // owned by the reader
  int directorySheets;
  Reader reader;
  Encoding encoding;
  std::vector<SheetMarks> sheets;
  bool allKnown = false;
  int current = -1;
  int started = -1;      // the sheet the reader started last
  bool reading = false;  // paused inside the current sheet
  bool partial = false;  // paused inside row nextRow, part of it delivered
  int32_t nextRow = 0;   // the row it delivers next
  int64_t rowsRead = 0;
  int32_t positionsPerMark;
  int truncated = -1;

  // What the reading is for.
  int32_t wantFirst = 0;
  int32_t wantLast = -1;
  std::vector<ViewRow>* out = nullptr;
  const Visitor* visit = nullptr;
  int32_t scanFirst = 0;
  int32_t scanLast = -1;
  bool stopped = false;  // the visitor asked to stop

  int32_t completed = -1;  // the row the last cell completed
  bool atRowEnd = true;    // the last cell delivered completed its row
  bool pauseNow = false;
  int awaiting = -1;  // the mark passed whose stale row the next stored cell gives

  State(const Module& module, std::unique_ptr<InputFile> in, Encoding code, int32_t perMark)
      : input(in.get()),
        directorySheets(sheetsInDirectory(*in)),
        reader(module, std::move(in)),
        encoding(code),
        positionsPerMark(perMark) {}

  SheetMarks& marks() { return sheets[static_cast<size_t>(current)]; }
  int32_t lastPosition() const {
    return static_cast<int32_t>(sheets[static_cast<size_t>(current)].start.columns.size());
  }

  void sheetStart(const SheetStart& start) override {
    SheetMarks& m = marks();
    if (m.marks.empty()) {
      m.start = start;
      m.marks.emplace_back();
      m.staleRows.push_back(kNoStaleRow);  // a fresh start reads every row record
      m.perMark =
          std::max<int32_t>(1, positionsPerMark / (static_cast<int32_t>(start.columns.size()) + 1));
    }
  }

  ViewCell viewCell(const Cell& cell) const {
    ViewCell view;
    view.kind = cell.kind;
    view.alignment = cell.alignment;
    view.value = cell.value;
    view.display = cell.display;
    if (cell.kind == CellKind::Text) view.text = toUtf8(cell.text, encoding);
    return view;
  }

  void cell(const Cell& cell) override {
    SheetMarks& m = marks();
    if (cell.kind != CellKind::Empty) {
      if (awaiting >= 0) {
        m.staleRows[static_cast<size_t>(awaiting)] = cell.row;
        awaiting = -1;
      }
      m.lastRow = std::max(m.lastRow, cell.row);
      m.lastColumn = std::max(m.lastColumn, cell.column);
      if (out != nullptr && cell.row >= wantFirst && cell.row <= wantLast) {
        ViewRow& row = (*out)[static_cast<size_t>(cell.row - wantFirst)];
        if (static_cast<size_t>(cell.column) < row.size())
          row[static_cast<size_t>(cell.column)] = viewCell(cell);
      }
      if (visit != nullptr && !stopped && cell.row >= scanFirst && cell.row <= scanLast &&
          !(*visit)(cell)) {
        stopped = true;
        pauseNow = true;
      }
    }
    atRowEnd = cell.column >= lastPosition();
    if (atRowEnd) {
      completed = cell.row;
      ++rowsRead;
      if ((cell.row + 1) % m.perMark == 0 || cell.row >= wantLast) pauseNow = true;
    }
  }

  bool pause() override {
    const bool now = pauseNow;
    pauseNow = false;
    return now;
  }

  // A read past the end of the file belongs to the sheet being read: the
  // file is cut short inside it.
  void noteEnd() {
    if (!input->readPastEnd) return;
    input->readPastEnd = false;
    if (truncated < 0 || started < truncated) truncated = started;
  }

  // Starts the current sheet from its beginning; false when there is no
  // sheet there (past the last one).
  bool restart() {
    reader.returnTo(marks().before);
    started = current;
    reading = reader.startSheet(*this);
    noteEnd();
    nextRow = 0;
    completed = -1;
    partial = false;
    awaiting = -1;
    return reading;
  }

  // Puts the reader at or before `row` of the current sheet: where it is
  // when that is on the way, else the nearest mark from which the cells of
  // `row` on are delivered as a straight read delivers them (any nearest
  // mark when nothing read is kept: `exact` false).
  void goTo(int32_t row, bool exact = true) {
    SheetMarks& m = marks();
    auto j = std::min<size_t>(static_cast<size_t>(row / m.perMark), m.marks.size() - 1);
    while (exact && j > 0 && (m.staleRows[j] == kStaleUnknown || m.staleRows[j] >= row)) --j;
    const int32_t markRow = static_cast<int32_t>(j) * m.perMark;
    const bool onTheWay = nextRow < row || (nextRow == row && !partial);
    if (reading && started == current && onTheWay && nextRow >= markRow) return;
    if (started != current || j == 0) restart();
    if (j > 0) {
      reader.resumeSheet(m.marks[j], *this);
      reading = true;
      partial = false;
      nextRow = markRow;
      completed = markRow - 1;
      awaiting = -1;
    }
  }

  // Reads on until the rows asked for are complete, the visitor stops,
  // `progress` says stop (false) or the sheet ends.
  bool readOn(const Progress* progress = nullptr) {
    SheetMarks& m = marks();
    while (reading) {
      const bool paused = reader.continueSheet();
      noteEnd();
      if (!paused) {
        reading = false;  // past the sheet's end, where the next sheet begins
        if (awaiting >= 0) m.staleRows[static_cast<size_t>(awaiting)] = kNoStaleRow;
        awaiting = -1;
        m.ended = true;
        m.after = reader.place();
        if (m.after.finished) allKnown = true;  // that was the last sheet
        return true;
      }
      nextRow = completed + 1;
      partial = !atRowEnd;
      if (!partial && nextRow % m.perMark == 0) {
        const auto j = static_cast<size_t>(nextRow / m.perMark);
        if (j == m.marks.size()) {
          m.marks.push_back(reader.place());
          m.staleRows.push_back(kStaleUnknown);
        }
        if (j < m.marks.size() && m.staleRows[j] == kStaleUnknown) awaiting = static_cast<int>(j);
        if (progress != nullptr && *progress && !(*progress)(nextRow)) return false;
      }
      if (stopped || completed >= wantLast) return true;
    }
    return true;
  }

  void clearRequest() {
    out = nullptr;
    visit = nullptr;
    stopped = false;
    wantFirst = 0;
    wantLast = -1;
  }
};

FileView::FileView(const Module& module, std::unique_ptr<InputFile> input, Encoding encoding,
                   int32_t positionsPerMark)
    : state_(std::make_unique<State>(module, std::move(input), encoding, positionsPerMark)) {}

FileView::~FileView() = default;

bool FileView::open(Failure& error) {
  State& s = *state_;
  if (!s.reader.open(error)) return false;
  s.sheets.emplace_back().before = s.reader.place();
  s.current = 0;
  if (!s.restart()) {
    error = {FailureCode::NotSuperCalc5, 0, "holds no sheet"};
    return false;
  }
  return true;
}

int FileView::sheetCount() const { return std::max(state_->directorySheets, sheetsKnown()); }
int FileView::sheetsKnown() const { return static_cast<int>(state_->sheets.size()); }
bool FileView::allSheetsKnown() const { return state_->allKnown; }
int FileView::sheet() const { return state_->current; }
const SheetStart& FileView::sheetStart() const { return state_->marks().start; }
int32_t FileView::positions() const { return state_->lastPosition() + 1; }
bool FileView::endKnown() const { return state_->marks().ended; }
int64_t FileView::rowsRead() const { return state_->rowsRead; }
int32_t FileView::rowsPerMark() const { return state_->marks().perMark; }
int FileView::truncatedSheet() const { return state_->truncated; }
const std::string& FileView::readError() const {
  static const std::string kNone;
  return state_->input->failed ? state_->input->failure.message : kNone;
}

int32_t FileView::rowsSeen() const { return state_->marks().lastRow + 1; }

int32_t FileView::lastColumnSeen() const { return state_->marks().lastColumn; }

int32_t FileView::columnsSeen() const {
  const SheetMarks& m = state_->marks();
  return std::max<int32_t>(static_cast<int32_t>(m.start.columns.size()), m.lastColumn + 1);
}

ViewCell FileView::viewCell(const Cell& cell) const { return state_->viewCell(cell); }

bool FileView::selectSheet(int sheet) {
  State& s = *state_;
  while (static_cast<int>(s.sheets.size()) <= sheet && !s.allKnown) {
    // The next sheet begins where the last one met ends.
    s.current = static_cast<int>(s.sheets.size()) - 1;
    readToEnd();
    const Place before = s.marks().after;
    s.current = static_cast<int>(s.sheets.size());
    s.sheets.emplace_back().before = before;
    if (!s.restart()) {
      s.sheets.pop_back();
      s.allKnown = true;
      s.current = static_cast<int>(s.sheets.size()) - 1;
      s.started = -1;
      break;
    }
  }
  if (sheet < 0 || sheet >= static_cast<int>(s.sheets.size())) return false;
  s.current = sheet;
  s.reading = s.reading && s.started == sheet;
  return true;
}

void FileView::rows(int32_t first, int32_t count, std::vector<ViewRow>& rows) {
  State& s = *state_;
  rows.assign(static_cast<size_t>(std::max(count, 0)), ViewRow(static_cast<size_t>(positions())));
  SheetMarks& m = s.marks();
  if (count <= 0 || (m.ended && first > m.lastRow)) return;
  s.goTo(first);
  s.out = &rows;
  s.wantFirst = first;
  s.wantLast = first + count - 1;
  s.readOn();
  s.clearRequest();
}

void FileView::rowList(std::span<const int32_t> list, std::vector<ViewRow>& out) {
  out.assign(list.size(), ViewRow(static_cast<size_t>(positions())));
  // The places of the list in the sheet's order, so that rows close to one
  // another are read by one pass.
  std::vector<size_t> byRow(list.size());
  for (size_t i = 0; i < byRow.size(); ++i) byRow[i] = i;
  std::stable_sort(byRow.begin(), byRow.end(),
                   [&](size_t a, size_t b) { return list[a] < list[b]; });
  std::vector<ViewRow> one;
  for (size_t k = 0; k < byRow.size(); ++k) {
    const int32_t row = list[byRow[k]];
    if (k > 0 && list[byRow[k - 1]] == row) {
      out[byRow[k]] = out[byRow[k - 1]];
      continue;
    }
    if (row < 0 || row >= kMaxRows) continue;
    rows(row, 1, one);
    out[byRow[k]] = std::move(one[0]);
  }
}

void FileView::readToEnd() {
  State& s = *state_;
  if (s.marks().ended) return;
  s.goTo(kMaxRows, false);
  s.wantLast = kMaxRows;
  s.readOn();
  s.clearRequest();
}

FileView::ScanEnd FileView::scan(int32_t first, int32_t last, const Visitor& visit,
                                 const Progress& progress) {
  State& s = *state_;
  SheetMarks& m = s.marks();
  if (last < first || (m.ended && first > m.lastRow)) return ScanEnd::Finished;
  s.goTo(first);
  s.visit = &visit;
  s.scanFirst = first;
  s.scanLast = last;
  s.wantLast = last;
  const bool went = s.readOn(&progress);
  const bool stopped = s.stopped;
  s.clearRequest();
  return stopped ? ScanEnd::Stopped : went ? ScanEnd::Finished : ScanEnd::Interrupted;
}

FileView::ScanEnd FileView::scanRows(std::span<const int32_t> list, const Visitor& visit,
                                     const Progress& progress) {
  std::vector<bool> wanted(static_cast<size_t>(kMaxRows));
  int32_t first = kMaxRows, last = -1;
  for (const int32_t row : list) {
    if (row < 0 || row >= kMaxRows) continue;
    wanted[static_cast<size_t>(row)] = true;
    first = std::min(first, row);
    last = std::max(last, row);
  }
  if (last < 0) return ScanEnd::Finished;
  const Visitor only = [&](const Cell& cell) {
    return !wanted[static_cast<size_t>(cell.row)] || visit(cell);
  };
  return scan(first, last, only, progress);
}

bool FileView::find(const std::string& needle, int32_t row, int32_t column, const Shown& shown,
                    const Progress& progress, int32_t& foundRow, int32_t& foundColumn) {
  if (needle.empty()) return false;
  bool found = false;
  const Visitor visit = [&](const Cell& cell) {
    if (cell.row == row && cell.column <= column) return true;
    if (!containsFolded(shown(viewCell(cell)), needle)) return true;
    found = true;
    foundRow = cell.row;
    foundColumn = cell.column;
    return false;
  };
  scan(row, kMaxRows, visit, progress);
  return found;
}

bool FileView::readAhead(int64_t positions) {
  State& s = *state_;
  const int shown = s.current;
  int target = -1;
  if (!s.marks().ended) {
    target = shown;
  } else {
    for (size_t k = 0; k < s.sheets.size() && target < 0; ++k)
      if (!s.sheets[k].ended) target = static_cast<int>(k);
  }
  if (target < 0) {
    if (s.allKnown) return false;
    // The next sheet begins where the last one met ends.
    const Place before = s.sheets.back().after;
    s.current = static_cast<int>(s.sheets.size());
    s.sheets.emplace_back().before = before;
    if (!s.restart()) {
      s.sheets.pop_back();
      s.allKnown = true;
      s.started = -1;
      s.current = shown;
      return false;
    }
    target = s.current;
  }
  s.current = target;
  SheetMarks& m = s.marks();
  // On from the furthest point reached: where the reader stands in this
  // sheet, or its last mark.
  const int32_t lastMark = static_cast<int32_t>(m.marks.size() - 1) * m.perMark;
  const int32_t from = s.reading && s.started == target ? std::max(s.nextRow, lastMark) : lastMark;
  const auto budget =
      static_cast<int32_t>(std::clamp<int64_t>(positions / (s.lastPosition() + 1), 1, kMaxRows));
  s.goTo(from, false);
  s.wantLast = std::min(kMaxRows, from + budget - 1);
  s.readOn();
  s.clearRequest();
  s.current = shown;
  return true;
}

}  // namespace sc5host
