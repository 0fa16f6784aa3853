// Reading for the interactive view: marks every few rows, restores, and
// pauses once the rows asked for are complete.
#include "file_view.h"

#include <algorithm>
#include <cctype>

#include "host_file.h"

namespace sc5view {

namespace {

using Place = sc5host::Reader::Place;
using sc5host::CellKind;

struct SheetMarks {
  sc5host::SheetStart start;
  int32_t perMark = 1;       // rows from one mark to the next
  Place before;              // before the sheet
  Place after;               // after its end, once it has ended
  std::vector<Place> marks;  // marks[j]: before row j * rowsPerMark (marks[0]: the sheet's start)
  int32_t lastRow = -1;      // of a stored cell, seen so far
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

}  // namespace

struct FileView::State : sc5host::CellSink {
  sc5host::Reader reader;
  sc5host::Encoding encoding;
  std::vector<SheetMarks> sheets;
  bool allKnown = false;
  int current = -1;
  int started = -1;      // the sheet the reader started last
  bool reading = false;  // paused inside the current sheet
  int32_t nextRow = 0;   // the row it delivers next
  int64_t rowsRead = 0;
  int32_t positionsPerMark;

  // What the reading is for.
  int32_t wantFirst = 0;
  int32_t wantLast = -1;
  std::vector<ViewRow>* out = nullptr;
  const std::string* needle = nullptr;
  const Shown* shown = nullptr;
  int32_t fromRow = 0;
  int32_t fromColumn = 0;
  bool found = false;
  int32_t foundRow = 0;
  int32_t foundColumn = 0;

  int32_t completed = -1;  // the row the last cell completed
  bool pauseNow = false;

  State(const sc5host::Module& module, std::unique_ptr<sc5host::InputFile> input,
        sc5host::Encoding code, int32_t perMark)
      : reader(module, std::move(input)), encoding(code), positionsPerMark(perMark) {}

  SheetMarks& marks() { return sheets[static_cast<size_t>(current)]; }
  int32_t lastPosition() const {
    return static_cast<int32_t>(sheets[static_cast<size_t>(current)].start.columns.size());
  }

  void sheetStart(const sc5host::SheetStart& start) override {
    SheetMarks& m = marks();
    if (m.marks.empty()) {
      m.start = start;
      m.marks.emplace_back();
      m.perMark =
          std::max<int32_t>(1, positionsPerMark / (static_cast<int32_t>(start.columns.size()) + 1));
    }
  }

  ViewCell viewCell(const sc5host::Cell& cell) const {
    ViewCell view;
    view.kind = cell.kind;
    view.alignment = cell.alignment;
    view.value = cell.value;
    view.display = cell.display;
    if (cell.kind == CellKind::Text) view.text = sc5host::toUtf8(cell.text, encoding);
    return view;
  }

  void cell(const sc5host::Cell& cell) override {
    SheetMarks& m = marks();
    if (cell.kind != CellKind::Empty) {
      m.lastRow = std::max(m.lastRow, cell.row);
      m.lastColumn = std::max(m.lastColumn, cell.column);
      if (out != nullptr && cell.row >= wantFirst && cell.row <= wantLast) {
        ViewRow& row = (*out)[static_cast<size_t>(cell.row - wantFirst)];
        if (static_cast<size_t>(cell.column) < row.size())
          row[static_cast<size_t>(cell.column)] = viewCell(cell);
      }
      if (needle != nullptr && !found &&
          (cell.row > fromRow || (cell.row == fromRow && cell.column > fromColumn)) &&
          containsFolded((*shown)(viewCell(cell)), *needle)) {
        found = true;
        foundRow = cell.row;
        foundColumn = cell.column;
        pauseNow = true;
      }
    }
    if (cell.column >= lastPosition()) {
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

  // Starts the current sheet from its beginning; false when there is no
  // sheet there (past the last one).
  bool restart() {
    reader.returnTo(marks().before);
    started = current;
    reading = reader.startSheet(*this);
    nextRow = 0;
    completed = -1;
    return reading;
  }

  // Puts the reader at or before `row` of the current sheet: where it is
  // when that is on the way, else the nearest mark.
  void goTo(int32_t row) {
    SheetMarks& m = marks();
    const auto j = std::min<size_t>(static_cast<size_t>(row / m.perMark), m.marks.size() - 1);
    const int32_t markRow = static_cast<int32_t>(j) * m.perMark;
    if (reading && started == current && nextRow <= row && nextRow >= markRow) return;
    if (started != current || j == 0) restart();
    if (j > 0) {
      reader.resumeSheet(m.marks[j], *this);
      reading = true;
      nextRow = markRow;
      completed = markRow - 1;
    }
  }

  // Reads on until the rows asked for are complete, something is found,
  // `progress` says stop, or the sheet ends.
  void readOn(const std::function<bool(int32_t)>* progress = nullptr) {
    SheetMarks& m = marks();
    while (reading) {
      if (!reader.continueSheet()) {
        reading = false;  // past the sheet's end, where the next sheet begins
        m.ended = true;
        m.after = reader.place();
        if (m.after.finished) allKnown = true;  // that was the last sheet
        return;
      }
      nextRow = completed + 1;
      if (nextRow % m.perMark == 0) {
        const auto j = static_cast<size_t>(nextRow / m.perMark);
        if (j == m.marks.size()) m.marks.push_back(reader.place());
        if (progress != nullptr && !(*progress)(nextRow)) return;
      }
      if (found || completed >= wantLast) return;
    }
  }

  void clearRequest() {
    out = nullptr;
    needle = nullptr;
    shown = nullptr;
    wantFirst = 0;
    wantLast = -1;
  }
};

FileView::FileView(const sc5host::Module& module, std::unique_ptr<sc5host::InputFile> input,
                   sc5host::Encoding encoding, int32_t positionsPerMark)
    : state_(std::make_unique<State>(module, std::move(input), encoding, positionsPerMark)) {}

FileView::~FileView() = default;

bool FileView::open(sc5host::Failure& error) {
  State& s = *state_;
  if (!s.reader.open(error)) return false;
  s.sheets.emplace_back().before = s.reader.place();
  s.current = 0;
  if (!s.restart()) {
    error = {sc5host::FailureCode::NotSuperCalc5, 0, "holds no sheet"};
    return false;
  }
  return true;
}

int FileView::sheetsKnown() const { return static_cast<int>(state_->sheets.size()); }
bool FileView::allSheetsKnown() const { return state_->allKnown; }
int FileView::sheet() const { return state_->current; }
const sc5host::SheetStart& FileView::sheetStart() const { return state_->marks().start; }
int32_t FileView::positions() const { return state_->lastPosition() + 1; }
bool FileView::endKnown() const { return state_->marks().ended; }
int64_t FileView::rowsRead() const { return state_->rowsRead; }
int32_t FileView::rowsPerMark() const { return state_->marks().perMark; }

int32_t FileView::rowsSeen() const { return state_->marks().lastRow + 1; }

int32_t FileView::lastColumnSeen() const { return state_->marks().lastColumn; }

int32_t FileView::columnsSeen() const {
  const SheetMarks& m = state_->marks();
  return std::max<int32_t>(static_cast<int32_t>(m.start.columns.size()), m.lastColumn + 1);
}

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

void FileView::readToEnd() {
  State& s = *state_;
  if (s.marks().ended) return;
  s.goTo(kMaxRows);
  s.wantLast = kMaxRows;
  s.readOn();
  s.clearRequest();
}

bool FileView::find(const std::string& needle, int32_t row, int32_t column, const Shown& shown,
                    const std::function<bool(int32_t)>& progress, int32_t& foundRow,
                    int32_t& foundColumn) {
  State& s = *state_;
  if (needle.empty()) return false;
  s.goTo(row);
  s.needle = &needle;
  s.shown = &shown;
  s.fromRow = row;
  s.fromColumn = column;
  s.found = false;
  s.wantLast = kMaxRows;
  s.readOn(&progress);
  const bool found = s.found;
  foundRow = s.foundRow;
  foundColumn = s.foundColumn;
  s.found = false;
  s.clearRequest();
  return found;
}

}  // namespace sc5view
