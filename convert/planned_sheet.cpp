// A sheet's rows in a plan's order: one pass with rows dropped when the
// plan keeps the file's order, else each row read from the position
// record the module held where its walk entered the row.
#include "planned_sheet.h"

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

// Rows a pass reads between questions to keepGoing.
constexpr int32_t kRowsPerStep = 256;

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

// The sheet into `sink`, keeping where each row begins: the walk paused as
// it enters each row, after the row before it was delivered whole.
struct RowStarts {
  std::vector<Reader::Place> at;  // by row; not inSheet: the walk passed no position of it
  Reader::Place ended;            // after the sheet
};
PlannedEnd findRowStarts(Reader& reader, CellSink& sink, const PlannedSheet& planned,
                         RowStarts& starts) {
  if (!reader.startSheet(sink)) return PlannedEnd::NoMore;
  starts.at.assign(1, reader.place());
  int32_t steps = 0;
  for (int32_t next = 1;; ++next) {
    reader.stopAtRow(next);
    if (!reader.continueSheet()) break;
    const Reader::Place here = reader.place();
    if (here.row < next || here.row >= sc5host::kGridRows) continue;
    starts.at.resize(static_cast<size_t>(here.row) + 1);
    starts.at[static_cast<size_t>(here.row)] = here;
    next = here.row;
    if (++steps % kRowsPerStep == 0 && stopped(planned)) {
      reader.stopAtRow(Reader::kNoStop);
      return PlannedEnd::Stopped;
    }
  }
  reader.stopAtRow(Reader::kNoStop);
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
  if (planned.maker != nullptr || !inFileOrder(*plan)) {
    Skip skip;
    CellSink& first = planned.maker != nullptr ? static_cast<CellSink&>(*planned.maker) : skip;
    if (const PlannedEnd end = findRowStarts(reader, first, planned, starts);
        end != PlannedEnd::Read)
      return end;
    if (planned.maker != nullptr) {
      made = planned.maker->plan();
      plan = &made;
    }
    if (!inFileOrder(*plan)) {
      sc5host::Failure ignored;  // without one, the sheet's reader reads by position
      own = reader.sibling(ignored, kPositionBuffer);
    }
  }
  const bool byPosition = !inFileOrder(*plan);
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
