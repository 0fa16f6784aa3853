// Display attributes: format bytes of the sheet, a column, a row or a cell
// decoded into an attribute pair (a kind byte and a detail byte), a cell's
// pair completed from its row, column and sheet, and the completed pair
// turned into host alignment codes and a number's display descriptor.
//
// Kind byte:   bits 0-3 format class (0 unset, 1-12), bits 4-6 sub-code,
//              bit 7 decimals present.
// Detail byte: bits 0-3 decimal count, bits 4-5 text alignment code,
//              bits 6-7 number alignment code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "state/blocks.h"

namespace sc5 {

struct AttributePair {
  uint8_t kind;
  uint8_t detail;
};

inline constexpr uint8_t kFormatClassMask = 0x0F;
inline constexpr uint8_t kSubCodeMask = 0x70;
inline constexpr uint8_t kDecimalsPresent = 0x80;
inline constexpr uint8_t kDecimalCountMask = 0x0F;
inline constexpr uint8_t kTextAlignMask = 0x30;
inline constexpr uint8_t kNumberAlignMask = 0xC0;
inline constexpr uint8_t kDateClass = 11;

// The pair a format byte and a secondary byte decode to, in the byte form
// or the code form of the format byte.
AttributePair decodePair(bool codeForm, uint8_t formatByte, uint8_t secondaryByte);
// Completes the current cell's pair from its row, column and sheet.
void inheritAttributes(FilterState& state);

// What a completed pair gives a number: the CellRecord's alignment from
// numberAlignment (as a special or error value keeps it), and the display
// fields and alignment once mapDisplay has run, the last four in the
// record's order, so that they are stored in one step.
struct NumberDisplay {
  uint32_t alignment;
  uint32_t kind;
  uint32_t flags;
  uint32_t param;
  uint32_t displayedAlignment;
};

// A cell's completed pair and what it gives a number.
struct ResolvedPair {
  AttributePair pair;
  NumberDisplay number;
};

// Completed pairs by everything they come from (the cell's format bytes
// and its row's, column's and sheet's pairs), for the cells of one read
// call, which repeat few combinations.  It lives on the stack of the call,
// so the blocks keep their sizes, and needs no clearing between sheets or
// rows: an entry is keyed by every input.
struct AttributeMemo {
  static constexpr int kSlots = 64;
  uint64_t keys[kSlots];
  ResolvedPair entries[kSlots];
  uint64_t filled = 0;  // bit i: slot i holds an entry
};
// Decodes and completes the current cell's pair, as below, and keeps it
// in the memo's `slot` under `key`.
const ResolvedPair& resolveAndRemember(FilterState& state, bool codeForm, uint8_t formatByte,
                                       uint8_t secondaryByte, AttributeMemo& memo, uint64_t key,
                                       int slot);

// The pair whose kind byte lies at `kindOffset` of the reading state, its
// detail byte right after it: both bytes as one number, for a memo key.
inline uint64_t pairBits(const FilterState& state, std::size_t kindOffset) {
  uint16_t bits;
  std::memcpy(&bits, reinterpret_cast<const unsigned char*>(&state) + kindOffset, sizeof bits);
  return bits;
}

// The current cell's completed pair into cellKind and cellDetail: its own
// pair decoded from its format bytes (decodePair), completed from its row,
// column and sheet (inheritAttributes), through the memo; and what the
// pair gives a number.  Inline: nearly every cell finds its pair in the
// memo.
inline const ResolvedPair& resolveCellAttributes(FilterState& state, bool codeForm,
                                                 uint8_t formatByte, uint8_t secondaryByte,
                                                 AttributeMemo& memo) {
  // Of the secondary byte only the low nibble counts (see decodePair): 61
  // bits in all.
  static_assert(offsetof(FilterState, rowDetail) == offsetof(FilterState, rowKind) + 1);
  static_assert(offsetof(FilterState, sheetDetail) == offsetof(FilterState, sheetKind) + 1);
  const bool inTables = state.gridColumn < kColumnTableSize;
  const uint64_t column = inTables ? uint64_t{state.columnKinds[state.gridColumn]} |
                                         uint64_t{state.columnDetails[state.gridColumn]} << 8
                                   : 0;
  const uint64_t key = uint64_t{codeForm} | uint64_t{formatByte} << 1 |
                       uint64_t{secondaryByte & 0x0Fu} << 9 |
                       pairBits(state, offsetof(FilterState, rowKind)) << 13 | column << 29 |
                       pairBits(state, offsetof(FilterState, sheetKind)) << 45;
  const auto slot = static_cast<int>((key * 0x9E3779B97F4A7C15u) >> 58);
  if ((memo.filled & uint64_t{1} << slot) != 0 && memo.keys[slot] == key) {
    const ResolvedPair& found = memo.entries[slot];
    state.cellKind = found.pair.kind;
    state.cellDetail = found.pair.detail;
    return found;
  }
  return resolveAndRemember(state, codeForm, formatByte, secondaryByte, memo, key, slot);
}

// Host alignment of a text: text alignment code 2 right, 3 centred, else
// left, or repeated for a label with the apostrophe prefix.
inline uint16_t textAlignment(uint8_t prefix, const FilterState& state) {
  switch ((state.cellDetail & kTextAlignMask) >> 4) {
    case 2: return FxAlignRight;
    case 3: return FxAlignCentre;
    default: return prefix == '\'' ? FxAlignRepeat : FxAlignLeft;
  }
}

// Host alignment of a number: number alignment code 2 left, 3 centred, else right.
inline uint16_t numberAlignment(const FilterState& state) {
  switch ((state.cellDetail & kNumberAlignMask) >> 6) {
    case 2: return FxAlignLeft;
    case 3: return FxAlignCentre;
    default: return FxAlignRight;
  }
}
void mapDisplay(CellRecord& cell, const FilterState& state);
// What mapDisplay and numberAlignment give the current cell's pair.
NumberDisplay numberDisplay(const FilterState& state);

}  // namespace sc5
