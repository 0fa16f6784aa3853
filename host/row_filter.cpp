// Row conditions: parsing, preparing, testing cells, and filtering rows
// by one scan of the sheet.
#include "row_filter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "calendar.h"
#include "cell_ref.h"
#include "row_order.h"
#include "shown.h"
#include "value_kind.h"

namespace sc5host {

namespace {

// Turns a typed condition on a column into a RowCondition, readies it, and tests cells with it.
// parseCondition splits off the column and hands a comparison to parseComparison; prepareCondition
// then compiles the matcher or reads the operand once, so that meets does not parse it again for
// each cell. filterRows runs meets during one scan, keeping a byte per row and condition, and
// returns the rows whose bytes are all set. The date base given to prepareCondition must be that
// of the sheet being filtered, since a date operand becomes a serial under it.
struct Operator {
  std::string_view symbol;
  Comparison comparison;
};
// Longest first, so that <= is not read as < then "= ...".
constexpr Operator kOperators[] = {
    {"==", Comparison::Equal},
    {"!=", Comparison::NotEqual},
    {"<>", Comparison::NotEqual},
    {"<=", Comparison::LessOrEqual},
    {">=", Comparison::GreaterOrEqual},
    {"=", Comparison::Equal},
    {"<", Comparison::Less},
    {">", Comparison::Greater},
};

// The first entry with the comparison wins, so <> reads back as !=, and == is turned into the
// shorter =.
std::string_view symbolOf(Comparison comparison) {
  for (const Operator& op : kOperators)
    if (op.comparison == comparison) return op.symbol == "==" ? "=" : op.symbol;
  return "=";
}

// `order` is the cell against the operand, negative when the cell is less. Its sign alone counts,
// so the result of a string compare can be passed in as it is.
bool holds(Comparison comparison, int order) {
  switch (comparison) {
    case Comparison::Equal: return order == 0;
    case Comparison::NotEqual: return order != 0;
    case Comparison::Less: return order < 0;
    case Comparison::LessOrEqual: return order <= 0;
    case Comparison::Greater: return order > 0;
    case Comparison::GreaterOrEqual: return order >= 0;
  }
  return false;
}

// Exactly `digits` digits at `at`, as a number; false when not there.
bool readDigits(std::string_view text, size_t at, size_t digits, int32_t& value) {
  // Tested before any character is read, so callers may ask for digits past the end. After a false
  // return `value` may hold a partial number.
  if (at + digits > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// "HH:MM" or "HH:MM:SS" as a fraction of a day.
bool readTime(std::string_view text, double& fraction) {
  int32_t hours = 0, minutes = 0, seconds = 0;
  // Settles the length first, so that text[2] and, for eight characters, text[5] exist.
  if (text.size() != 5 && text.size() != 8) return false;
  if (!readDigits(text, 0, 2, hours) || text[2] != ':' || !readDigits(text, 3, 2, minutes))
    return false;
  if (text.size() == 8 && (text[5] != ':' || !readDigits(text, 6, 2, seconds))) return false;
  if (hours > 23 || minutes > 59 || seconds > 59) return false;
  // "12:30" gives (43200 + 1800) / 86400, about 0.5208.
  fraction = (hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0;
  return true;
}

// An ISO date ("2026-01-01"), a date and time ("2026-01-01 12:00" or with
// a T), or a time of day ("12:30"), as the date serial it names.
bool readDateOrTime(std::string_view text, int32_t dateBase, double& serial) {
  double fraction = 0;
  // A time alone becomes a serial from 0 up to but not including 1, with no date in it. A date is
  // never taken for a time, since readTime wants 5 or 8 characters and a date has 10.
  if (readTime(text, fraction)) {
    serial = fraction;
    return true;
  }
  int32_t year = 0, month = 0, day = 0;
  if (text.size() < 10 || !readDigits(text, 0, 4, year) || text[4] != '-' ||
      !readDigits(text, 5, 2, month) || text[7] != '-' || !readDigits(text, 8, 2, day))
    return false;
  // Must come before the casts below, which would turn a negative number into a huge one.
  if (month < 1 || month > 12 || day < 1) return false;
  const CivilDate date{year, static_cast<uint32_t>(month), static_cast<uint32_t>(day)};
  // Converts to a serial and back, so no month lengths are needed here: a day the month lacks
  // shows up as a changed month or day.
  const CivilDate back = dateOfSerial(serialOfDate(date, dateBase), dateBase);
  if (back.month != date.month || back.day != date.day) return false;  // 2026-02-30
  if (text.size() > 10) {
    // After the separator the whole rest must be a time, so a date with other text behind it is
    // refused and ends up compared as a text.
    if ((text[10] != ' ' && text[10] != 'T') || !readTime(text.substr(11), fraction)) return false;
  }
  serial = serialOfDate(date, dateBase) + fraction;
  return true;
}

bool readNumber(std::string_view text, double& number) {
  // std::from_chars takes a leading minus but not a plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be used up: "12abc" is a text, not 12. The finite test turns away "inf"
  // and "nan", which from_chars accepts, so they too are compared as texts.
  return failure == std::errc{} && end == text.data() + text.size() && std::isfinite(number);
}

bool quoted(std::string_view text) {
  // The length test keeps a lone quote from counting as both ends; prepareCondition relies on it
  // when it takes size() - 2 characters.
  return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

// Empty cells, errors and not-a-numbers are the same by kind alone, and infinities by sign.
// Numbers must also agree in the kind valueKind reads from their display, so an equal value is not
// enough.
bool sameValue(const ViewCell& a, const ViewCell& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case CellKind::Empty:
    case CellKind::Error:
    case CellKind::NotANumber: return true;
    case CellKind::Text: return a.text == b.text;
    case CellKind::Infinity: return std::signbit(a.value) == std::signbit(b.value);
    case CellKind::Number:
      return a.value == b.value && valueKind(a.kind, a.display) == valueKind(b.kind, b.display);
  }
  return false;
}

}  // namespace

std::optional<RowCondition> parseComparison(int32_t column, std::string_view typed,
                                            std::string& error) {
  const std::string_view text = trimBlanks(typed);
  for (const Operator& op : kOperators) {
    if (!text.starts_with(op.symbol)) continue;
    RowCondition condition;
    condition.column = column;
    condition.test = RowCondition::Test::Compare;
    condition.comparison = op.comparison;
    condition.text = std::string(trimBlanks(text.substr(op.symbol.size())));
    if (condition.text.empty()) {
      error = "nothing to compare with after " + std::string(op.symbol);
      return std::nullopt;
    }
    // "=> 3" is a mistyped >=, not = with the text "> 3": such a text
    // goes in quotes.
    if (std::string_view("<>=!").find(condition.text.front()) != std::string_view::npos) {
      error = "not a comparison: \"" + std::string(text) + "\" (a text beginning with " +
              condition.text.front() + " goes in double quotes)";
      return std::nullopt;
    }
    // The operand stays as typed, quotes included; prepareCondition strips them and decides
    // whether it is a number, a date or a text.
    return condition;
  }
  error = "not a comparison: \"" + std::string(text) +
          "\" (an operator = != < <= > >= then a number, a date or a text, as in > 1000)";
  return std::nullopt;
}

std::optional<RowCondition> parseCondition(std::string_view typed, std::string& error) {
  const std::string_view text = trimBlanks(typed);
  size_t letters = 0;
  // The column is the leading run of letters, so "C>1000" needs no blank. The cast matters because
  // isalpha is undefined for negative char values.
  while (letters < text.size() && std::isalpha(static_cast<unsigned char>(text[letters])))
    ++letters;
  uint16_t column = 0;
  if (!parseColumn(text.substr(0, letters), column)) {
    error = "not a condition: \"" + std::string(text) +
            "\" (a column then a comparison, as in C > 1000, or B ~regex)";
    return std::nullopt;
  }
  const std::string_view rest = trimBlanks(text.substr(letters));
  if (rest.starts_with('~')) {
    RowCondition condition;
    condition.column = column;
    condition.test = RowCondition::Test::Matches;
    // Puts the ~ directly before the pattern, the form Matcher::make takes as a regular
    // expression, so "B ~ab" and "B ~ ab" are the same. A bare ~ passes here and is refused in
    // prepareCondition.
    condition.text = "~" + std::string(trimBlanks(rest.substr(1)));
    return condition;
  }
  return parseComparison(column, rest, error);
}

std::string conditionText(const RowCondition& condition, int32_t dateBase) {
  const std::string column = columnHeading(condition.column);
  switch (condition.test) {
    case RowCondition::Test::SameValue:
      if (condition.cell.kind == CellKind::Empty) return column + " empty";
      if (condition.cell.kind == CellKind::Text)
        return column + " = \"" + condition.cell.text + "\"";
      return column + " = " + shownText(condition.cell, dateBase);
    case RowCondition::Test::ShownEquals: return column + " = \"" + condition.text + "\"";
    case RowCondition::Test::Matches: return column + " ~ " + condition.text;
    case RowCondition::Test::Compare:
      return column + " " + std::string(symbolOf(condition.comparison)) + " " + condition.text;
  }
  return column;
}

std::optional<PreparedCondition> prepareCondition(const RowCondition& condition, int32_t dateBase,
                                                  std::string& error) {
  PreparedCondition prepared;
  prepared.condition = condition;
  switch (condition.test) {
    case RowCondition::Test::SameValue:
    case RowCondition::Test::ShownEquals: break;
    case RowCondition::Test::Matches:
      prepared.matcher = Matcher::make(condition.text, error);
      if (!prepared.matcher) return std::nullopt;
      break;
    case RowCondition::Test::Compare: {
      // Trimmed and tested for empty again because a RowCondition can be filled in without
      // parseComparison.
      const std::string_view operand = trimBlanks(condition.text);
      if (operand.empty()) {
        error = "nothing to compare with";
        return std::nullopt;
      }
      // Quotes are looked at first, so "12" in quotes stays a text. Texts are folded here once, to
      // match the folded cell text in meets.
      if (quoted(operand)) {
        prepared.operand = foldedText(operand.substr(1, operand.size() - 2));
      } else if (readNumber(operand, prepared.number) ||
                 readDateOrTime(operand, dateBase, prepared.number)) {
        prepared.numeric = true;
      } else {
        // A failed number read may have left a value in `number`, such as 12 from "12abc";
        // `numeric` stays false, so meets ignores it.
        prepared.operand = foldedText(operand);
      }
      break;
    }
  }
  return prepared;
}

// A Matches condition must come from prepareCondition, or the matcher dereferenced here is not
// there. `tooCostly` is set but never cleared, so the caller resets it before a call.
bool meets(const PreparedCondition& prepared, const ViewCell& cell, int32_t dateBase,
           bool& tooCostly) {
  const RowCondition& condition = prepared.condition;
  switch (condition.test) {
    case RowCondition::Test::SameValue: return sameValue(cell, condition.cell);
    case RowCondition::Test::ShownEquals: return shownText(cell, dateBase) == condition.text;
    case RowCondition::Test::Matches:
      switch (prepared.matcher->match(shownText(cell, dateBase))) {
        case Matcher::Match::Yes: return true;
        case Matcher::Match::No: return false;
        case Matcher::Match::TooCostly: tooCostly = true; return false;
      }
      return false;
    case RowCondition::Test::Compare: {
      // The answer for a cell that cannot be compared with the operand: true for !=, false for the
      // other operators. A text cell thus meets != 5 but not < 5.
      const bool unequal = condition.comparison == Comparison::NotEqual;
      if (prepared.numeric) {
        if (cell.kind != CellKind::Number) return unequal;
        const int order = cell.value < prepared.number ? -1 : cell.value > prepared.number ? 1 : 0;
        return holds(condition.comparison, order);
      }
      if (cell.kind == CellKind::Empty) return unequal;
      // Both sides are folded, so = ABC is met by a cell showing "abc". Errors and numbers take
      // part through the text they show.
      return holds(condition.comparison,
                   foldedText(shownText(cell, dateBase)).compare(prepared.operand));
    }
  }
  return false;
}

FilterResult filterRows(FileView& view, std::span<const int32_t> rows,
                        std::span<const PreparedCondition> conditions,
                        const FileView::Progress& progress) {
  FilterResult result;
  // Returning early for no rows also protects the dereference of minmax_element's results below,
  // which would be end iterators.
  if (rows.empty() || conditions.empty()) {
    result.rows.assign(rows.begin(), rows.end());
    return result;
  }
  const int32_t dateBase = view.sheetStart().dateBase;
  const auto [low, high] = std::minmax_element(rows.begin(), rows.end());
  // The range scanned is clamped to the sheet; listed rows outside it are dropped at the end.
  const int32_t first = std::max(0, *low);
  const int32_t last = std::min(kMaxRows - 1, *high);
  // Whether each row meets each condition: first as an empty cell does,
  // then as its stored cell does, once the scan has met it.
  const auto span = static_cast<size_t>(std::max(0, last - first + 1));
  // Indexed by condition, then by row - first. For rows 9, 4, 6 the range is 4 to 9, each inner
  // vector has 6 entries, and row 9 is at index 5.
  std::vector<std::vector<uint8_t>> met(conditions.size());
  int64_t costly = 0;
  const ViewCell empty;
  for (size_t k = 0; k < conditions.size(); ++k) {
    bool tooCostly = false;
    // Positions holding nothing are not visited by the scan, so their answer must be in place
    // beforehand: != 0 starts as 1, > 0 as 0.
    met[k].assign(span, meets(conditions[k], empty, dateBase, tooCostly) ? 1 : 0);
  }
  int32_t lowestColumn = kGridColumns, highestColumn = -1;
  for (const PreparedCondition& c : conditions) {
    lowestColumn = std::min(lowestColumn, c.condition.column);
    highestColumn = std::max(highestColumn, c.condition.column);
  }
  const FileView::Visitor visit = [&](const Cell& cell) {
    // A cheap way out for cells outside the span of the conditions' columns; those between them
    // are still compared one by one below.
    if (cell.column < lowestColumn || cell.column > highestColumn) return true;
    bool converted = false;
    ViewCell shown;
    for (size_t k = 0; k < conditions.size(); ++k) {
      if (conditions[k].condition.column != cell.column) continue;
      // Converts a cell when a condition first needs it, and once even if several conditions share
      // its column.
      if (!converted) {
        shown = view.viewCell(cell);
        converted = true;
      }
      bool tooCostly = false;
      met[k][static_cast<size_t>(cell.row - first)] =
          meets(conditions[k], shown, dateBase, tooCostly) ? 1 : 0;
      if (tooCostly) ++costly;
    }
    return true;
  };
  // With no row inside the sheet there is nothing to scan. After an interruption `met` still has
  // empty-cell answers for rows not reached, so the input is handed back instead of a wrong
  // selection.
  if (span > 0 && view.scan(first, last, visit, progress) == FileView::ScanEnd::Interrupted) {
    result.rows.assign(rows.begin(), rows.end());
    result.interrupted = true;
    return result;
  }
  result.tooCostly = costly;
  // Walks the input, not `met`, which keeps the caller's order and any repeated rows.
  for (const int32_t row : rows) {
    if (row < first || row > last) continue;
    const auto at = static_cast<size_t>(row - first);
    if (std::all_of(met.begin(), met.end(), [&](const auto& m) { return m[at] != 0; }))
      result.rows.push_back(row);
  }
  return result;
}

}  // namespace sc5host
