#include "shown_cell.h"

#include "sc5filter.h"

namespace sc5convert {

ShownAlignment shownAlignment(bool number, uint32_t alignment) {
  if (alignment == FxAlignCentre) return ShownAlignment::Centre;
  if (number) return alignment == FxAlignLeft ? ShownAlignment::Left : ShownAlignment::Right;
  if (alignment == FxAlignRight) return ShownAlignment::Right;
  return alignment == FxAlignRepeat ? ShownAlignment::Repeat : ShownAlignment::Left;
}

}  // namespace sc5convert
