// Writing a sheet with its rows as a plan lists them (row_plan.h),
// renumbered from 0, in constant memory whatever the cells.
//
// A plan in the file's order (a row range, a header row, a filter) is one
// pass of the sheet with the other rows dropped.  Any other order (a sort)
// is read by position: a first pass pauses the module's walk after each
// stored cell and keeps, for each row, the position record it held after
// the last stored cell before the row; the second restores the record of
// each row in the plan's order and reads on to the row's end.  There the
// module has yet to read the row's RowRecord, whose display attributes the
// record does not carry, so a row read from it is exactly the row read on
// from the sheet's start.  The records are at most one a row, about 1.2 MB
// for the 32 768 rows a sheet can have.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "reader.h"
#include "row_plan.h"
#include "writer.h"

namespace sc5convert {

enum class PlannedEnd { Read, NoMore, Stopped };

struct PlannedSheet {
  // Makes the plan of the sheet from its cells, given them by the first
  // pass; null when `plan` is the plan, known before reading.
  PlanMaker* maker = nullptr;
  const std::vector<int32_t>* plan = nullptr;
  bool measureFirst = false;  // the writer is given the output's extent first
  // Asked now and then; false stops the reading.  Null: never asked.
  std::function<bool()> keepGoing;
};

// The reader's next sheet into `writer` as `planned` says; NoMore after
// the last sheet, the reader then where it was.
PlannedEnd writePlannedSheet(sc5host::Reader& reader, FormatWriter& writer,
                             const PlannedSheet& planned);

}  // namespace sc5convert
