// Sort keys, the text order and the stable sort of rows.
#include "row_order.h"

#include <algorithm>

#include "cell_ref.h"

namespace sc5host {

namespace {

// The lower-case form of an upper-case letter of the blocks the fold
// covers; every other code point as it is.
char32_t foldCodePoint(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  // Nothing between Z and 0xC0 is changed by this fold.
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 32;  // Latin-1, but for the multiplication sign
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A: pairs of upper and lower case, even or odd first.
    if (c == 0x178) return 0xFF;
    // Up to 0x137 and from 0x14A the upper-case letter is the even one: 0x100 becomes 0x101. 0x130
    // and 0x131, the dotted capital and the dotless small i, are not a pair and stay as they are.
    const bool evenFirst = (c <= 0x137 && c != 0x130 && c != 0x131) || (c >= 0x14A && c <= 0x177);
    // Here the odd code point is the upper-case one: 0x139 becomes 0x13A. 0x138, 0x149 and 0x17F
    // are in neither range and stay unchanged.
    const bool oddFirst = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (evenFirst && c % 2 == 0) return c + 1;
    if (oddFirst && c % 2 == 1) return c + 1;
    return c;
  }
  // The accented Greek capitals lie at uneven distances from their small letters, hence the
  // separate cases: 0x388 + 37 is 0x3AD, 0x38E + 63 is 0x3CD.
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  // 0x3A2 is an unassigned gap in the Greek capitals.
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  // The first sixteen Cyrillic capitals are 80 below their small letters, the next thirty-two are
  // 32 below: 0x400 gives 0x450, 0x410 gives 0x430.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  return c;
}

// The code point of the two-byte sequence at `at`, the only length whose
// letters the fold changes; 0 when there is none there.
char32_t twoByteCodePoint(std::string_view text, size_t at) {
  if (at + 1 >= text.size()) return 0;
  const auto lead = static_cast<unsigned char>(text[at]);
  const auto next = static_cast<unsigned char>(text[at + 1]);
  // Leads 0xC0 and 0xC1 would be overlong forms, so they are refused. What remains decodes to 0x80
  // or more, which leaves 0 free to mean none.
  if (lead < 0xC2 || lead > 0xDF || (next & 0xC0) != 0x80) return 0;
  return static_cast<char32_t>(((lead & 0x1F) << 6) | (next & 0x3F));
}

// Has the default rank Last. sortRows returns references to it for rows a column does not hold, so
// it must outlive the sort.
const SortValue kEmpty;

}  // namespace

// The result points into the caller's text and must not outlive it; a text of blanks alone gives
// an empty view.
std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<std::vector<SortKey>> parseSortKeys(std::string_view typed, std::string& error) {
  std::vector<SortKey> keys;
  std::string_view rest = typed;
  while (true) {
    const size_t comma = rest.find(',');
    // With no comma left, npos makes substr take the whole rest. After a trailing comma the loop
    // runs once more on an empty part.
    std::string_view part = trimBlanks(rest.substr(0, comma));
    SortKey key;
    if (!part.empty() && part.front() == '-') {
      key.descending = true;
      part = trimBlanks(part.substr(1));
    }
    uint16_t column = 0;
    if (!parseColumn(part, column)) {
      error = "not a sort key: \"" + std::string(trimBlanks(rest.substr(0, comma))) +
              "\" (a column, or -column for descending, as in C,-B)";
      return std::nullopt;
    }
    key.column = column;
    keys.push_back(key);
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  return keys;
}

std::string sortKeysText(std::span<const SortKey> keys) {
  std::string out;
  for (const SortKey& key : keys) {
    if (!out.empty()) out += ',';
    if (key.descending) out += '-';
    out += columnHeading(key.column);
  }
  return out;
}

std::string sortKeysWords(std::span<const SortKey> keys) {
  std::string out;
  for (const SortKey& key : keys) {
    if (!out.empty()) out += ", ";
    out += columnHeading(key.column) + (key.descending ? " desc" : " asc");
  }
  return out;
}

std::string foldedText(std::string_view utf8) {
  std::string out;
  // Each branch below writes as many bytes as it reads, so the folded text has the input's length.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
      ++i;
    } else if (const char32_t c = twoByteCodePoint(utf8, i); c != 0) {
      // Every letter the fold changes stays in the two-byte range.
      const char32_t lower = foldCodePoint(c);
      // Encodes the two bytes again: C3 89 is 0xC9, folds to 0xE9, and is written as C3 A9.
      out += static_cast<char>(0xC0 | (lower >> 6));
      out += static_cast<char>(0x80 | (lower & 0x3F));
      i += 2;
    } else {
      // Advances one byte at a time: the continuation bytes of a longer sequence cannot begin a
      // two-byte one, so they come through here too.
      out += static_cast<char>(byte);  // longer sequences, and invalid bytes, as they are
      ++i;
    }
  }
  return out;
}

int compareTexts(std::string_view a, std::string_view b) {
  const int folded = foldedText(a).compare(foldedText(b));
  if (folded != 0) return folded;
  // Reached when the texts differ at most in case; 0 is then left for identical bytes.
  return a.compare(b);
}

SortValue sortValue(CellKind kind, uint32_t alignment, double value, std::string_view utf8) {
  SortValue out;
  // Leaves the default rank Last, as do the kinds other than number and text below.
  if (kind == CellKind::Text && alignment == FxAlignRepeat) return out;
  if (kind == CellKind::Number) {
    out.rank = SortValue::Rank::Number;
    out.number = value;
  } else if (kind == CellKind::Text) {
    out.rank = SortValue::Rank::Text;
    // Folded once per cell here, so the many comparisons of a sort need not fold again.
    out.folded = foldedText(utf8);
    out.text = std::string(utf8);
  }
  return out;
}

int compareSortValues(const SortValue& a, const SortValue& b, bool descending) {
  using Rank = SortValue::Rank;
  // Settled before the direction is applied, so a descending key does not bring these values to
  // the front.
  if (a.rank == Rank::Last || b.rank == Rank::Last)
    return static_cast<int>(a.rank == Rank::Last) - static_cast<int>(b.rank == Rank::Last);
  int order = 0;
  if (a.rank != b.rank) {
    order = a.rank == Rank::Number ? -1 : 1;
  } else if (a.rank == Rank::Number) {
    order = a.number < b.number ? -1 : b.number < a.number ? 1 : 0;
  } else {
    order = a.folded.compare(b.folded);
    if (order == 0) order = a.text.compare(b.text);
    // Reduced to -1, 0 or 1 so that negating it for a descending key cannot overflow.
    order = order < 0 ? -1 : order > 0 ? 1 : 0;
  }
  return descending ? -order : order;
}

std::optional<KeyColumn> readKeyColumn(FileView& view, int32_t column, int32_t rows,
                                       const FileView::Progress& progress) {
  // Starts with rank Last in each row, which is what a row without a stored cell in this column
  // keeps. The clamp turns a negative count into an empty result.
  KeyColumn values(static_cast<size_t>(std::clamp(rows, 0, kMaxRows)));
  if (values.empty()) return values;
  const FileView::Visitor visit = [&](const Cell& cell) {
    if (cell.column != column) return true;
    if (cell.kind == CellKind::Text)
      values[static_cast<size_t>(cell.row)] =
          sortValue(cell.kind, cell.alignment, cell.value, view.viewCell(cell).text);
    else
      values[static_cast<size_t>(cell.row)] = sortValue(cell.kind, cell.alignment, cell.value, {});
    return true;
  };
  // Ends at the last index of `values`, which keeps the visitor's writes in bounds. A stopped scan
  // gives nothing, as the rows not reached would pass for empty ones.
  if (view.scan(0, static_cast<int32_t>(values.size()) - 1, visit, progress) ==
      FileView::ScanEnd::Interrupted)
    return std::nullopt;
  return values;
}

std::vector<int32_t> sortRows(std::span<const int32_t> rows, std::span<const SortKey> keys,
                              std::span<const KeyColumn> columns) {
  std::vector<int32_t> order(rows.begin(), rows.end());
  // A key without its column, or a column without its key, is left out of the comparison.
  const size_t used = std::min(keys.size(), columns.size());
  const auto valueOf = [&](size_t k, int32_t row) -> const SortValue& {
    const KeyColumn& column = columns[k];
    return row >= 0 && static_cast<size_t>(row) < column.size() ? column[static_cast<size_t>(row)]
                                                                : kEmpty;
  };
  // The first key that tells the two rows apart decides. With keys C,-B, rows equal in C are
  // ordered by B descending.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    for (size_t k = 0; k < used; ++k) {
      const int c = compareSortValues(valueOf(k, a), valueOf(k, b), keys[k].descending);
      if (c != 0) return c < 0;
    }
    // A tie must give false both ways round, as std::stable_sort requires; it then keeps the input
    // order.
    return false;
  });
  return order;
}

}  // namespace sc5host
