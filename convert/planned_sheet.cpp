// A sheet's rows in a plan's order: one pass with rows dropped when the
// plan keeps the file's order, else each row read from the position
// record the module held where its walk entered the row.
#include "planned_sheet.h"

#include <utility>

#include "extent.h"
#include "row_plan.h"

namespace sc5convert {

namespace {

using sc5host::Cell;
using sc5host::CellSink;
using sc5host::Reader;

// The cells of the plan's rows to `to`, each row numbered by its place in
// the plan.  Read by position, the rows come one at a time (`only`), and
// the sheet's end is said once all of them have come (`endHere`).
class PlannedRows : public CellSink {
 public:
  PlannedRows(CellSink& to, const std::vector<int32_t>& plan)
      : to_(to), at_(static_cast<size_t>(sc5host::kGridRows), -1) {
    for (size_t i = 0; i < plan.size(); ++i)
      if (plan[i] >= 0 && plan[i] < sc5host::kGridRows)
        at_[static_cast<size_t>(plan[i])] = static_cast<int32_t>(i);
  }
  void only(int32_t row) { only_ = row; }
  void holdEnd() { holdEnd_ = true; }
  void endHere() { to_.sheetEnd(); }

  void sheetStart(const sc5host::SheetStart& start) override { to_.sheetStart(start); }
  void cell(const Cell& cell) override {
    if (cell.row < 0 || cell.row >= sc5host::kGridRows || (only_ >= 0 && cell.row != only_)) return;
    const int32_t row = at_[static_cast<size_t>(cell.row)];
    if (row < 0) return;
    Cell moved = cell;
    moved.row = row;
    to_.cell(moved);
  }
  void sheetEnd() override {
    if (!holdEnd_) to_.sheetEnd();
  }
  sc5host::SinkNeeds needs() const override { return to_.needs(); }

 private:
  CellSink& to_;
  std::vector<int32_t> at_;  // by sheet row: its row in the output, -1 when left out
  int32_t only_ = -1;
  bool holdEnd_ = false;
};

// Takes nothing: a first pass that only finds where rows begin.
class Skip : public CellSink {
  sc5host::SinkNeeds needs() const override { return {false, false}; }
};

// Rows a pass reads between questions to keepGoing, or stored cells.
constexpr int32_t kRowsPerStep = 256;
constexpr int64_t kCellsPerStep = 1 << 16;

bool stopped(const PlannedSheet& planned) { return planned.keepGoing && !planned.keepGoing(); }

// The sheet, started, into `sink` to its end, in steps of rows.
PlannedEnd readOn(Reader& reader, const PlannedSheet& planned) {
  for (int32_t next = kRowsPerStep;; next += kRowsPerStep) {
    reader.stopAtRow(next);
    const bool paused = reader.continueSheet();
    if (!paused) break;
    if (stopped(planned)) {
      reader.stopAtRow(Reader::kNoStop);
      return PlannedEnd::Stopped;
    }
  }
  reader.stopAtRow(Reader::kNoStop);
  return PlannedEnd::Read;
}

// Where each row holding a stored cell is read from: the place after the
// last stored cell before it (the sheet's start for the first).  There the
// module has not yet read the row's RowRecord, whose display attributes
// the position record does not carry: read from there, the row's cells
// have its attributes, as read on from the sheet's start.
struct RowStarts {
  std::vector<Reader::Place> at;  // by row; not inSheet: the row holds no stored cell
  Reader::Place ended;            // after the sheet
};

// Passes a sheet on to `to`, asking the reader to pause after each stored
// cell, and says the row of the last.
class PauseAfterStored : public CellSink {
 public:
  explicit PauseAfterStored(CellSink& to) : to_(to) {}
  void sheetStart(const sc5host::SheetStart& start) override { to_.sheetStart(start); }
  void cell(const Cell& cell) override {
    to_.cell(cell);
    row_ = cell.row;
    stored_ = true;
  }
  void sheetEnd() override { to_.sheetEnd(); }
  bool pause() override { return std::exchange(stored_, false); }
  sc5host::SinkNeeds needs() const override { return {false, true}; }
  int32_t row() const { return row_; }

 private:
  CellSink& to_;
  int32_t row_ = -1;
  bool stored_ = false;
};

// The sheet into `sink`, keeping where each row is read from.
PlannedEnd findRowStarts(Reader& reader, CellSink& sink, const PlannedSheet& planned,
                         RowStarts& starts) {
  PauseAfterStored pauses(sink);
  if (!reader.startSheet(pauses)) return PlannedEnd::NoMore;
  starts.at.clear();
  Reader::Place after = reader.place();  // the place after the last stored cell so far
  int32_t row = -1;
  for (int64_t cells = 1; reader.continueSheet(); ++cells) {
    if (pauses.row() != row && pauses.row() >= 0 && pauses.row() < sc5host::kGridRows) {
      row = pauses.row();
      if (starts.at.size() <= static_cast<size_t>(row))
        starts.at.resize(static_cast<size_t>(row) + 1);
      starts.at[static_cast<size_t>(row)] = after;
    }
    after = reader.place();
    if (cells % kCellsPerStep == 0 && stopped(planned)) return PlannedEnd::Stopped;
  }
  starts.ended = reader.place();
  return PlannedEnd::Read;
}

// One pass of the plan into `to` in the file's order, from the mark
// before the sheet.
PlannedEnd writeInOrder(Reader& reader, CellSink& to, const std::vector<int32_t>& plan,
                        const PlannedSheet& planned) {
  reader.returnToMark();
  PlannedRows rows(to, plan);
  if (!reader.startSheet(rows)) return PlannedEnd::NoMore;
  return readOn(reader, planned);
}

// What reads a plan's rows by position: a reader of its own with a small
// buffer where one opens, so that a restore reads little more than its row
// (the sheet's reader's buffer is large, for reading on); else the sheet's
// reader.  `before` is the place before the sheet.
struct ByPosition {
  Reader& reader;
  const RowStarts& starts;
  Reader::Place before;
};

// The buffer of the reader by position: a few rows of a wide sheet.
constexpr size_t kPositionBuffer = 16 << 10;

PlannedEnd writeByPosition(const ByPosition& at, CellSink& to, const std::vector<int32_t>& plan,
                           const PlannedSheet& planned) {
  Reader& reader = at.reader;
  reader.returnTo(at.before);
  PlannedRows rows(to, plan);
  rows.holdEnd();
  if (!reader.startSheet(rows)) return PlannedEnd::NoMore;
  for (size_t i = 0; i < plan.size(); ++i) {
    const auto row = static_cast<size_t>(plan[i]);
    if (row >= at.starts.at.size() || !at.starts.at[row].inSheet) continue;  // holds nothing
    rows.only(plan[i]);
    reader.resumeSheet(at.starts.at[row], rows);
    reader.stopAtRow(plan[i] + 1);
    reader.continueSheet();
    if (i % kRowsPerStep == kRowsPerStep - 1 && stopped(planned)) {
      reader.stopAtRow(Reader::kNoStop);
      return PlannedEnd::Stopped;
    }
  }
  reader.stopAtRow(Reader::kNoStop);
  // Its end as the first pass found it, where the sheet's reader stands.
  reader.finishSheet(at.starts.ended, 0, false);
  reader.returnTo(at.starts.ended);
  rows.endHere();
  return PlannedEnd::Read;
}

}  // namespace

PlannedEnd writePlannedSheet(Reader& reader, FormatWriter& writer, const PlannedSheet& planned) {
  const Reader::Place before = reader.place();
  reader.markSheet();
  std::vector<int32_t> made;
  const std::vector<int32_t>* plan = planned.plan;
  RowStarts starts;
  std::unique_ptr<Reader> own;
  const bool reorders = planned.maker != nullptr ? planned.maker->reorders() : !inFileOrder(*plan);
  if (planned.maker != nullptr || reorders) {
    Skip skip;
    CellSink& first = planned.maker != nullptr ? static_cast<CellSink&>(*planned.maker) : skip;
    if (reorders) {
      if (const PlannedEnd end = findRowStarts(reader, first, planned, starts);
          end != PlannedEnd::Read)
        return end;
    } else {
      if (!reader.startSheet(first)) return PlannedEnd::NoMore;
      if (const PlannedEnd end = readOn(reader, planned); end != PlannedEnd::Read) return end;
    }
    if (planned.maker != nullptr) {
      made = planned.maker->plan();
      plan = &made;
    }
    if (!inFileOrder(*plan)) {
      sc5host::Failure ignored;  // without one, the sheet's reader reads by position
      own = reader.sibling(ignored, kPositionBuffer);
    }
  }
  // A maker that does not reorder makes plans in the file's order.
  const bool byPosition = reorders && !inFileOrder(*plan);
  const ByPosition at{own ? *own : reader, starts, before};
  const auto pass = [&](CellSink& to) {
    return byPosition ? writeByPosition(at, to, *plan, planned)
                      : writeInOrder(reader, to, *plan, planned);
  };
  if (planned.measureFirst) {
    sc5host::ExtentSink measure;
    if (const PlannedEnd end = pass(measure); end != PlannedEnd::Read) return end;
    writer.setExtent(measure.extent);
  }
  for (;;) {
    if (const PlannedEnd end = pass(writer); end != PlannedEnd::Read) return end;
    // A writer that shows a sheet in parts (the grid's column bands) reads
    // it again for each.
    if (!planned.measureFirst || !writer.anotherPass()) return PlannedEnd::Read;
  }
}

}  // namespace sc5convert
