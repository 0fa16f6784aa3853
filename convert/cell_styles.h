// What the workbook formats (XLSX, ODS) share of a cell: whether it holds
// a number they can store, the marker shown for one they cannot, and its
// style's code, found from the cell alone.
#pragma once

#include <array>
#include <cstdint>

#include "cell.h"
#include "xlsx_parts.h"

namespace sc5convert {

// A number cell whose value a workbook cannot hold (an infinity or NaN
// stored as a number) is shown by its special value's marker instead.
bool holdsNumber(const sc5host::Cell& cell);
const char* markerOf(const sc5host::Cell& cell);

// The style codes of cells, remembered by the cell's kind, alignment and
// display, so that a sheet's cells mostly find theirs in one probe.
class StyleCodes {
 public:
  uint32_t of(const sc5host::Cell& cell);

 private:
  // Packed into one word (open addressing; 0 marks a free slot).
  struct Found {
    uint64_t key = 0;
    uint32_t code = 0;
  };
  static constexpr size_t kFoundSlots = 512;
  std::array<Found, kFoundSlots> found_{};
  size_t foundCount_ = 0;
};

}  // namespace sc5convert
