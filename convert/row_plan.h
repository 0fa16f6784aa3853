// Which rows of a sheet a conversion writes, and in what order: the
// header row, the row range, the conditions and the sort keys a request
// gives, and the plan made of them for one sheet, a list of sheet rows in
// output order that every writer is given renumbered from 0.  A sheet has
// at most 32 768 rows, so a plan is at most 128 KiB whatever the cells.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cell.h"
#include "cell_ref.h"
#include "encoding.h"
#include "row_filter.h"
#include "row_order.h"

namespace sc5convert {

// Rows of a sheet, 0-based, inclusive.
struct RowSpan {
  int32_t first = 0;
  int32_t last = sc5host::kGridRows - 1;
  bool operator==(const RowSpan&) const = default;
};

// What a request asks of the rows of every sheet it writes.
struct RowChoice {
  int32_t headerRow = -1;                         // 0-based: first, whatever the rest; -1: none
  RowSpan span;                                   // the rows asked for (the header row apart)
  std::vector<sc5host::RowCondition> conditions;  // each a row must meet
  std::vector<sc5host::SortKey> keys;             // their order; empty: the file's
  bool any() const { return headerRow >= 0 || span != RowSpan{} || needsCells(); }
  // The plan is made from the sheet's cells, read first.
  bool needsCells() const { return !conditions.empty() || !keys.empty(); }
};

// --rows' text: "5:900", or "5:" to the end, 1-based and inclusive; false
// with `error` for anything else.
bool parseRowSpan(std::string_view text, RowSpan& span, std::string& error);

// The plan of a sheet for a choice that needs no cells: the header row,
// then the rows of the span below it, in the file's order.  Rows past the
// sheet's last stored cell hold nothing and write nothing, so they may
// stand in the plan.
std::vector<int32_t> planRows(const RowChoice& choice);

// A sink that takes a sheet's cells to make its plan, and makes it once
// the sheet is read.
class PlanMaker : public sc5host::CellSink {
 public:
  virtual std::vector<int32_t> plan() = 0;
  // Whether its plans may leave the file's order (then the rows are read
  // by position, and the first pass finds where each row is read from).
  virtual bool reorders() const = 0;
};

// The plan maker of a choice that needs cells: it keeps the cells of the
// columns its conditions and keys name (at most one a row each), and makes
// the header row, then the rows of the span below it up to the last that
// holds a cell that meet every condition, in the keys' stable order.
std::unique_ptr<PlanMaker> planMaker(const RowChoice& choice, sc5host::Encoding encoding);

// Whether a plan keeps the file's order (each row after the one before),
// so that the sheet can be written in one pass with the others dropped.
bool inFileOrder(const std::vector<int32_t>& plan);

}  // namespace sc5convert
