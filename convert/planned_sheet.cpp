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

// One pass of the plan into `to`, from the mark before the sheet.
PlannedEnd writePass(Reader& reader, CellSink& to, const std::vector<int32_t>& plan,
                     const RowStarts* starts, const PlannedSheet& planned) {
  reader.returnToMark();
  PlannedRows rows(to, plan);
  if (starts == nullptr) {
    if (!reader.startSheet(rows)) return PlannedEnd::NoMore;
    return readOn(reader, planned);
  }
  rows.holdEnd();
  if (!reader.startSheet(rows)) return PlannedEnd::NoMore;
  for (size_t i = 0; i < plan.size(); ++i) {
    const auto row = static_cast<size_t>(plan[i]);
    if (row >= starts->at.size() || !starts->at[row].inSheet) continue;  // holds nothing
    rows.only(plan[i]);
    reader.resumeSheet(starts->at[row], rows);
    reader.stopAtRow(plan[i] + 1);
    reader.continueSheet();
    if (i % kRowsPerStep == kRowsPerStep - 1 && stopped(planned)) {
      reader.stopAtRow(Reader::kNoStop);
      return PlannedEnd::Stopped;
    }
  }
  reader.stopAtRow(Reader::kNoStop);
  reader.finishSheet(starts->ended, 0, false);
  reader.returnTo(starts->ended);
  rows.endHere();
  return PlannedEnd::Read;
}

}  // namespace

PlannedEnd writePlannedSheet(Reader& reader, FormatWriter& writer, const PlannedSheet& planned) {
  reader.markSheet();
  std::vector<int32_t> made;
  const std::vector<int32_t>* plan = planned.plan;
  RowStarts starts;
  bool byPosition = false;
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
    byPosition = !inFileOrder(*plan);
  }
  if (planned.measureFirst) {
    sc5host::ExtentSink measure;
    if (const PlannedEnd end =
            writePass(reader, measure, *plan, byPosition ? &starts : nullptr, planned);
        end != PlannedEnd::Read)
      return end;
    writer.setExtent(measure.extent);
  }
  for (;;) {
    if (const PlannedEnd end =
            writePass(reader, writer, *plan, byPosition ? &starts : nullptr, planned);
        end != PlannedEnd::Read)
      return end;
    // A writer that shows a sheet in parts (the grid's column bands) reads
    // it again for each.
    if (!planned.measureFirst || !writer.anotherPass()) return PlannedEnd::Read;
  }
}

}  // namespace sc5convert
