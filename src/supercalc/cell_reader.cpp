// The cell body: four leading bytes (flags, format byte, format form, one
// unused), then a label, a text of the second form, or ten value bytes.
// `consumed` counts the body bytes read; text loops stop at `limit`, the
// smaller of the record length and 259, so every text fits in cellText.
#include "supercalc/cell_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "input/block_reader.h"
#include "state/output_routines.h"
#include "supercalc/attributes.h"
#include "supercalc/file_layout.h"

namespace sc5 {

namespace {

constexpr int32_t kTextPiece = 128;
constexpr uint8_t kDoubleQuote = 0x22;

// A pending number is delivered after the rest of the body is passed over:
// with the display of its resolved pair, or, for a date, of the pair with
// the date class.
enum class Outcome { Text, Number, Date, Delivered };

struct Cell {
  ProcBlock& proc;
  FilterState& state;
  const ResolvedPair* resolved;
  CellRecord record;
  TextCellHeader header;
  int16_t consumed;
};

int16_t textLimit(const FilterState& state) {
  return std::min(state.recordLength, kCellTextBodyLimit);
}

// Body bytes into cellText from `index` on, while consumed < limit, up to and
// including a 0 byte; the text is then terminated.
void readTextBody(Cell& cell, int index, bool graveIsPeriod) {
  FilterState& state = cell.state;
  const int16_t limit = textLimit(state);
  // Every byte the loop below may take lies in the window: the same bytes
  // with one search and one copy.
  const int most = limit - cell.consumed;
  if (most > 0 && state.windowLeft >= most) {
    const auto* zero =
        static_cast<const uint8_t*>(std::memchr(state.cursor, 0, static_cast<size_t>(most)));
    const int count = zero != nullptr ? static_cast<int>(zero - state.cursor) + 1 : most;
    char* out = state.cellText + index;
    std::memcpy(out, state.cursor, static_cast<size_t>(count));
    if (graveIsPeriod)
      std::replace(out, out + count, static_cast<char>(kGraveAccent), static_cast<char>(kPeriod));
    if (zero == nullptr) out[count] = '\0';
    state.cursor += count;
    state.windowLeft = static_cast<int16_t>(state.windowLeft - count);
    cell.consumed = static_cast<int16_t>(cell.consumed + count);
    return;
  }
  uint8_t last = 1;
  while (cell.consumed < limit) {
    last = readDataByte(state);
    if (graveIsPeriod && last == kGraveAccent) last = kPeriod;
    state.cellText[index++] = static_cast<char>(last);
    ++cell.consumed;
    if (last == 0) return;
  }
  state.cellText[index] = '\0';
}

void readLabel(Cell& cell) {
  const uint8_t prefix = readDataByte(cell.state);
  cell.consumed = kCellLeadingBytes + 1;
  cell.header.alignment = textAlignment(prefix, cell.state);
  // The prefix is never part of the text; prefix 0 is an empty label.
  if (prefix != 0) readTextBody(cell, 0, false);
}

void readSecondTextForm(Cell& cell) {
  cell.header.alignment = numberAlignment(cell.state);
  readTextBody(cell, 0, true);
}

// Copies value bytes from `from` into cellText until a 0 byte or `count`
// characters; returns the number copied.
int copyValueText(FilterState& state, int from, int count) {
  int copied = 0;
  while (copied < count && state.valueBytes[from + copied] != 0) {
    state.cellText[copied] = static_cast<char>(state.valueBytes[from + copied]);
    ++copied;
  }
  return copied;
}

void readLongTextTail(Cell& cell, int headLength) {
  FilterState& state = cell.state;
  const int count = state.valueBytes[kLongTextCountByte];
  const int16_t limit = textLimit(state);
  int index = kLongTextHeadSize;
  while (index < count + kLongTextHeadSize && cell.consumed < limit) {
    const uint8_t byte = readDataByte(state);
    state.cellText[index++] = static_cast<char>(byte);
    ++cell.consumed;
    if (byte == 0) break;
  }
  state.cellText[index] = '\0';
  // A 0 among the five leading value bytes ends the text there, so that no
  // byte of an earlier cell's text between it and index 5 reaches the host.
  if (headLength < kLongTextHeadSize) state.cellText[headLength] = '\0';
}

// The date class leaves the detail byte, and so numberAlignment, as it was.
Outcome readNumber(Cell& cell, Outcome pending) {
  cell.record.alignment = cell.resolved->number.alignment;
  if (storeValue(cell.record, cell.state)) {
    cell.record.cellType = FxCellSpecial;
    callDataCell(cell.proc, &cell.record);
    return Outcome::Delivered;
  }
  cell.record.cellType = FxCellNumber;
  return pending;
}

Outcome readValue(Cell& cell) {
  FilterState& state = cell.state;
  readDataBytes(state, state.valueBytes, kValueByteCount);
  cell.consumed = kCellLeadingBytes + kValueByteCount;

  switch (state.valueBytes[kValueTypeByte]) {
    case ValueDate:
      state.cellKind = static_cast<uint8_t>((state.cellKind & 0xF0) | kDateClass);
      return readNumber(cell, Outcome::Date);
    case ValueNumber: return readNumber(cell, Outcome::Number);
    case ValueShortText: {
      cell.header.alignment = textAlignment(kDoubleQuote, state);
      const int copied = copyValueText(state, 1, 8);
      if (state.valueBytes[0] == kLongTextMarker)
        readLongTextTail(cell, copied);
      else
        state.cellText[copied] = '\0';
      return Outcome::Text;
    }
    case ValueText: {
      cell.header.alignment = textAlignment(kDoubleQuote, state);
      state.cellText[copyValueText(state, 0, 9)] = '\0';
      return Outcome::Text;
    }
    case ValueError:
    case ValueErrorAlt:
      cell.record.alignment = cell.resolved->number.alignment;
      cell.record.cellType = FxCellSpecial;
      callDataCell(cell.proc, &cell.record);
      return Outcome::Delivered;
    default: return Outcome::Text;  // an empty text without alignment
  }
}

// A number's display kind, flags, parameter and alignment into the record
// as one 16-byte store.  A host may read the four as one load; from four
// separate stores that load could not be forwarded and would wait for
// them to reach the cache.
void storeNumberDisplay(CellRecord& record, const NumberDisplay& number) {
  constexpr size_t kFields = offsetof(CellRecord, reserved1) - offsetof(CellRecord, displayKind);
  static_assert(offsetof(CellRecord, alignment) - offsetof(CellRecord, displayKind) ==
                offsetof(NumberDisplay, displayedAlignment) - offsetof(NumberDisplay, kind));
  static_assert(offsetof(NumberDisplay, displayedAlignment) + sizeof(uint32_t) ==
                offsetof(NumberDisplay, kind) + kFields);
  unsigned char fields[kFields];
  std::memcpy(fields,
              reinterpret_cast<const unsigned char*>(&number) + offsetof(NumberDisplay, kind),
              kFields);
  std::memcpy(reinterpret_cast<unsigned char*>(&record) + offsetof(CellRecord, displayKind), fields,
              kFields);
}

void deliverText(const Cell& cell) {
  const char* text = cell.state.cellText;
  const auto length = static_cast<int32_t>(strnlen(text, kCellTextSize));
  if (length <= kTextPiece) {
    callTextCell(cell.proc, &cell.header, length, text, 0);
    return;
  }
  callTextCell(cell.proc, &cell.header, kTextPiece, text, 1);
  for (int32_t k = kTextPiece; k < length; k += kTextPiece) {
    const int32_t rest = length - k;
    if (rest > kTextPiece)
      callTextMore(cell.proc, kTextPiece, text + k, 1);
    else
      callTextMore(cell.proc, rest, text + k, 0);
  }
}

}  // namespace

bool storeValue(CellRecord& cell, const FilterState& state) {
  std::memcpy(cell.value, state.valueBytes, sizeof cell.value);
  const int exponent = (state.valueBytes[6] >> 4) | ((state.valueBytes[7] & 0x7F) << 4);
  return exponent == 0x7FF;
}

void readCell(ProcBlock& proc, AttributeMemo& memo) {
  FilterState& state = proc.state;
  readRecordHeader(state);
  if (state.recordType == CellAtColumnRecord) {
    // In the type form: 0 to 255, or 0xFFFF at the end of the file.
    state.recordColumn = static_cast<uint16_t>(readHeaderByte(state));
  } else if (state.recordType != NextCellRecord) {
    // Not a cell: an empty cell, and the next reader starts at this record.
    (void)repositionBy(state, -state.headerSize);
    CellRecord empty{};
    empty.size = sizeof(CellRecord);
    empty.cellType = FxCellEmpty;
    callDataCell(proc, &empty);
    return;
  }
  readLocatedCell(proc, memo);
}

void readCell(ProcBlock& proc) {
  AttributeMemo memo;
  readCell(proc, memo);
}

void readLocatedCell(ProcBlock& proc, AttributeMemo& memo) {
  FilterState& state = proc.state;
  Cell cell{proc, state, nullptr, {}, {}, 0};
  cell.record.size = sizeof(CellRecord);
  cell.header.size = sizeof(TextCellHeader);
  state.cellText[0] = '\0';

  uint8_t leading[kCellLeadingBytes];
  readDataBytes(state, leading, kCellLeadingBytes);
  const uint8_t flags = leading[0];
  const uint8_t format = leading[1];
  const uint8_t form = leading[2];
  // The cell's own pair, completed from its row, column and sheet.
  cell.resolved = &resolveCellAttributes(state, form == kCellCodeForm, format, flags, memo);
  cell.consumed = kCellLeadingBytes;

  Outcome outcome = Outcome::Text;
  if ((flags & kFlagsContentMask) == 0)
    readLabel(cell);
  else if ((flags & kFlagsSecondText) != 0)
    readSecondTextForm(cell);
  else
    outcome = readValue(cell);

  passOver(state, int32_t{state.recordLength} - cell.consumed);

  if (outcome == Outcome::Number) {
    storeNumberDisplay(cell.record, cell.resolved->number);
    callDataCell(proc, &cell.record);
  } else if (outcome == Outcome::Date) {
    mapDisplay(cell.record, state);
    callDataCell(proc, &cell.record);
  } else if (outcome == Outcome::Text) {
    deliverText(cell);
  }
}

}  // namespace sc5
