// How a cell sits in its column, one rule for the grid, the view, HTML and
// XLSX: a number or special value right unless the file says left or
// centred; a text left unless it says right or centred, or that it repeats
// to fill its column (a label entered with the apostrophe prefix).
#pragma once

#include <cstdint>

namespace sc5convert {

enum class ShownAlignment { Left, Right, Centre, Repeat };

// `number`: a number or special value, else a text; `alignment` the
// cell's FxAlign value.
ShownAlignment shownAlignment(bool number, uint32_t alignment);

}  // namespace sc5convert
