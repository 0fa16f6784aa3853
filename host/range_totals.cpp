// Totals of a range.
#include "range_totals.h"

#include <algorithm>
#include <cmath>

#include "cell_ref.h"
#include "number_format.h"
#include "shown.h"

namespace sc5host {

// Accumulates counts, a compensated sum, extremes and a common display for the cells of a range,
// then renders a value from them as text. addRange feeds scanned cells into a Totals, and two
// Totals can be merged, so a grown selection needs just the strip that difference returns.
// totalText relies on display and mixed, so it belongs after the adding.
std::string rangeName(const Range& range) {
  const std::string first = reference(range.top, range.left);
  if (range.top == range.bottom && range.left == range.right) return first;
  return first + ":" + reference(range.bottom, range.right);
}

void ExactSum::add(double value) {
  const double t = sum + value;
  // The low digits lost are recovered from the larger operand: 1e16 + 1 rounds to 1e16, and (1e16
  // - 1e16) + 1 puts the lost 1 into error.
  if (std::fabs(sum) >= std::fabs(value))
    error += (sum - t) + value;
  else
    error += (value - t) + sum;
  sum = t;
}

void ExactSum::add(const ExactSum& other) {
  add(other.sum);
  error += other.error;
}

void Totals::add(const sc5host::Cell& cell) {
  if (cell.kind == CellKind::Empty) return;
  ++cells;
  if (cell.kind == CellKind::Text) ++texts;
  if (cell.kind != CellKind::Number) return;
  const bool first = numbers++ == 0;
  sum.add(cell.value);
  // The first number replaces the initial zeros; otherwise 5 and 7 would give a minimum of 0.
  if (first) {
    minimum = maximum = cell.value;
    display = cell.display;
    return;
  }
  minimum = std::min(minimum, cell.value);
  maximum = std::max(maximum, cell.value);
  if (cell.display.kind != display.kind || cell.display.flags != display.flags ||
      cell.display.param != display.param)
    mixed = true;
}

void Totals::add(const Totals& other) {
  // Without numbers, the other side's extremes and display are mere defaults and must not be
  // merged.
  if (other.numbers > 0) {
    if (numbers == 0) {
      minimum = other.minimum;
      maximum = other.maximum;
      display = other.display;
    } else {
      minimum = std::min(minimum, other.minimum);
      maximum = std::max(maximum, other.maximum);
      if (other.display.kind != display.kind || other.display.flags != display.flags ||
          other.display.param != display.param)
        mixed = true;
    }
    mixed = mixed || other.mixed;
  }
  cells += other.cells;
  // Raised only after the numbers == 0 test above, which needs the count from before the merge.
  numbers += other.numbers;
  texts += other.texts;
  sum.add(other.sum);
}

bool addRange(sc5host::FileView& view, const Range& range, Totals& totals,
              const sc5host::FileView::Progress& progress) {
  const sc5host::FileView::Visitor visit = [&](const sc5host::Cell& cell) {
    if (cell.column >= range.left && cell.column <= range.right) totals.add(cell);
    return true;
  };
  return view.scan(range.top, range.bottom, visit, progress) !=
         sc5host::FileView::ScanEnd::Interrupted;
}

// With rows 0 to 9 known and 0 to 14 wanted in the same columns, the result is rows 10 to 14.
// Equal or shrunken ranges also give none, so none does not mean the totals are current.
std::optional<Range> difference(const Range& known, const Range& wanted) {
  const bool sameColumns = known.left == wanted.left && known.right == wanted.right;
  const bool sameRows = known.top == wanted.top && known.bottom == wanted.bottom;
  if (sameColumns && known.top == wanted.top && wanted.bottom > known.bottom)
    return Range{known.bottom + 1, wanted.left, wanted.bottom, wanted.right};
  if (sameColumns && known.bottom == wanted.bottom && wanted.top < known.top)
    return Range{wanted.top, wanted.left, known.top - 1, wanted.right};
  if (sameRows && known.left == wanted.left && wanted.right > known.right)
    return Range{wanted.top, known.right + 1, wanted.bottom, wanted.right};
  if (sameRows && known.right == wanted.right && wanted.left < known.left)
    return Range{wanted.top, wanted.left, wanted.bottom, known.left - 1};
  return std::nullopt;
}

std::string totalText(const Totals& totals, double value, int32_t dateBase, bool sum) {
  const sc5host::Display general{};
  sc5host::Display display = totals.mixed ? general : totals.display;
  // Only sums lose a date format; a minimum or maximum of dates still shows as a date.
  if (sum && sc5host::isDateOrTime(sc5host::numberFormat(display))) display = general;
  return sc5host::renderNumber(value, display, dateBase, shownRendering());
}

}  // namespace sc5host
