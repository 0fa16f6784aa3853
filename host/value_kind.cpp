// The value kinds by name, and of a delivered cell.
#include "value_kind.h"

#include "number_format.h"

namespace sc5host {

namespace {

// By ValueKind, in its order.
constexpr std::string_view kNames[kValueKinds] = {"empty", "text",  "number",   "date",
                                                  "time",  "error", "infinity", "nan"};

}  // namespace

std::string_view valueKindName(ValueKind kind) {
  const auto index = static_cast<size_t>(kind);
  // The kind may be a cast from a plain integer, so the bound keeps the lookup inside the table: 7
  // still gives "nan", 8 gives "empty".
  return index < kValueKinds ? kNames[index] : kNames[0];
}

ValueKind valueKind(CellKind kind, const Display& display) {
  switch (kind) {
    case CellKind::Empty: return ValueKind::Empty;
    case CellKind::Text: return ValueKind::Text;
    case CellKind::Number: {
      // The cell kind alone can't tell a date from a plain number; the style worked out from the
      // display decides, and any other style stays Number.
      const NumberStyle style = numberFormat(display).style;
      return style == NumberStyle::Date   ? ValueKind::Date
             : style == NumberStyle::Time ? ValueKind::Time
                                          : ValueKind::Number;
    }
    case CellKind::Error: return ValueKind::Error;
    case CellKind::Infinity: return ValueKind::Infinity;
    case CellKind::NotANumber: return ValueKind::NotANumber;
  }
  // Reached only by a kind without a case above, which counts as empty, matching valueKindName's
  // fallback.
  return ValueKind::Empty;
}

}  // namespace sc5host
