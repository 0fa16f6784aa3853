// A cell's style code: its number format (General for texts and special
// values) and its alignment, as the shown cell's rule (shown_cell.h) has it.
#include "cell_styles.h"

#include <cmath>

#include "number_format.h"
#include "number_text.h"
#include "sc5filter.h"
#include "shown_cell.h"

namespace sc5convert {

namespace {

using sc5host::CellKind;

Horizontal horizontalOf(const sc5host::Cell& cell) {
  switch (shownAlignment(cell.kind != CellKind::Text, cell.alignment)) {
    case ShownAlignment::Right: return Horizontal::Right;
    case ShownAlignment::Centre: return Horizontal::Center;
    case ShownAlignment::Repeat: return Horizontal::Fill;
    default: return Horizontal::Left;
  }
}

}  // namespace

bool holdsNumber(const sc5host::Cell& cell) {
  return cell.kind == CellKind::Number && std::isfinite(cell.value);
}

const char* markerOf(const sc5host::Cell& cell) {
  if (cell.kind != CellKind::Number) return sc5host::specialMarker(cell.kind, cell.value);
  return sc5host::specialMarker(std::isnan(cell.value) ? CellKind::NotANumber : CellKind::Infinity,
                                cell.value);
}

uint32_t StyleCodes::of(const sc5host::Cell& cell) {
  const bool number = holdsNumber(cell);
  const sc5host::Display display = number ? cell.display : sc5host::Display{};
  // What decides the style, in one word where it fits (else 0: worked out).
  const bool packs = cell.alignment < 0x100 && display.kind < 0x100 && display.flags < 0x10000 &&
                     display.param < 0x10000;
  const uint64_t key = packs ? uint64_t{1} << 63 | uint64_t{static_cast<uint8_t>(cell.kind)} << 48 |
                                   uint64_t{cell.alignment} << 40 | uint64_t{display.kind} << 32 |
                                   uint64_t{display.flags} << 16 | display.param
                             : 0;
  size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> 55) % kFoundSlots;
  if (key != 0)
    for (; found_[slot].key != 0; slot = (slot + 1) % kFoundSlots)
      if (found_[slot].key == key) return found_[slot].code;
  CellStyle style;
  if (number) style.number = sc5host::numberFormat(cell.display);
  style.horizontal = horizontalOf(cell);
  const uint32_t code = styleCode(style);
  // The table is kept at most three quarters full, so that probes end soon.
  if (key != 0 && foundCount_ < kFoundSlots * 3 / 4) {
    found_[slot] = {key, code};
    ++foundCount_;
  }
  return code;
}

}  // namespace sc5convert
