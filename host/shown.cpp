// Cells as texts and words.
#include "shown.h"

#include "number_format.h"
#include "terminal_text.h"
#include "value_kind.h"

namespace sc5host {

// Only `fullPrecision` is set here; every other option keeps the default `RenderOptions` gives it.
sc5host::RenderOptions shownRendering() {
  sc5host::RenderOptions render;
  render.fullPrecision = false;
  return render;
}

// Differs from `storedText` for numbers alone, where display format and `dateBase` count; texts
// come back raw, so escaping for a terminal is left to the caller.
std::string shownText(const sc5host::ViewCell& cell, int32_t dateBase) {
  switch (cell.kind) {
    case CellKind::Empty: return {};
    case CellKind::Text: return cell.text;
    case CellKind::Number:
      return sc5host::renderNumber(cell.value, cell.display, dateBase, shownRendering());
    default: return sc5host::specialMarker(cell.kind, cell.value);
  }
}

std::string storedText(const sc5host::ViewCell& cell) {
  switch (cell.kind) {
    case CellKind::Empty: return {};
    case CellKind::Text: return cell.text;
    case CellKind::Number: return sc5host::shortestNumber(cell.value);
    default: return sc5host::specialMarker(cell.kind, cell.value);
  }
}

CellWords describeCell(const sc5host::ViewCell& cell, int32_t dateBase) {
  CellWords words;
  // Copied into a string because a `string_view` cannot be joined with `+` below; the display can
  // turn a number's kind into "date" or "time".
  const std::string kind(sc5host::valueKindName(sc5host::valueKind(cell.kind, cell.display)));
  switch (cell.kind) {
    case CellKind::Empty: words.what = kind; break;
    case CellKind::Text:
      // File text is escaped here, so an ESC byte arrives as \x1b; quotes inside the text stay as
      // they are.
      words.what = kind + " \"" + sc5host::terminalSafe(cell.text) + "\"";
      words.format = sc5host::alignmentName(cell.alignment);
      words.shortFormat = words.format;
      break;
    case CellKind::Number: {
      const sc5host::NumberFormat format = sc5host::numberFormat(cell.display);
      words.what = kind + " " + sc5host::shortestNumber(cell.value);
      words.shown = shownText(cell, dateBase);
      words.format = words.shortFormat = sc5host::styleName(format.style);
      // Dates, times and general numbers keep the bare style name, without a decimals count.
      if (!sc5host::isDateOrTime(format) && format.style != sc5host::NumberStyle::General) {
        words.shortFormat += " " + std::to_string(format.decimals);
        words.format += " " + std::to_string(format.decimals) + " decimals" +
                        (format.thousands ? ", separators" : "");
      }
      break;
    }
    // Special values carry their marker in `what` and leave the format fields empty.
    default: words.what = kind + " " + shownText(cell, dateBase); break;
  }
  return words;
}

}  // namespace sc5host
