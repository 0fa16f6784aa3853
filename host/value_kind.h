// What a cell holds, in the one vocabulary every front end speaks: the
// kinds JSON writes, the view's status line shows and Python hands on.
#pragma once

#include <cstdint>
#include <string_view>

#include "cell.h"

namespace sc5host {

// A number shown as a date is a date, one shown as a time of day a time:
// the serial is the same kind of value, but a reader of the sheet sees
// another thing.
enum class ValueKind : uint8_t { Empty, Text, Number, Date, Time, Error, Infinity, NotANumber };
inline constexpr int kValueKinds = 8;

// "empty", "text", "number", "date", "time", "error", "infinity", "nan".
std::string_view valueKindName(ValueKind kind);
// The kind of a cell of this kind and display (the display counts for numbers).
ValueKind valueKind(CellKind kind, const Display& display);
inline ValueKind valueKind(const Cell& cell) { return valueKind(cell.kind, cell.display); }

}  // namespace sc5host
