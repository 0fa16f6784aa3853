// Stored cells recorded compactly, for a program that hands them to other
// threads: a block of 16-byte records (row, column, kind, a look and the
// value's bits), the texts' bytes in the block's own arena, and each
// distinct alignment and display once in the block's table of looks.  A
// reader records into a BlockSink's blocks straight from the module's
// calls, without making a Cell of each.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "cell.h"

namespace sc5host {

class CellBlock {
 public:
  explicit CellBlock(size_t capacity);

  // Records a stored cell: a number or a special value with its value's
  // bits, or a text; false, recording nothing, when the block is full.
  bool add(int32_t row, int32_t column, CellKind kind, uint32_t alignment, Display display,
           uint64_t bits);
  bool addText(int32_t row, int32_t column, uint32_t alignment, std::string_view text);
  // The same for a cell of a look recorded lately, into a block with room:
  // no call, no search; false for anything else, which add and addText
  // then take.
  bool addRecent(int32_t row, int32_t column, CellKind kind, uint32_t alignment, Display display,
                 uint64_t bits) {
    if (count_ == capacity_) return false;
    const int look = recentLook(alignment, display);
    if (look < 0) return false;
    records_[count_++] = {row, static_cast<uint16_t>(column), kind, static_cast<uint8_t>(look),
                          bits};
    return true;
  }
  bool addTextRecent(int32_t row, int32_t column, uint32_t alignment, const char* bytes,
                     uint32_t size) {
    if (count_ == capacity_ || arenaCapacity_ - arenaSize_ < size) return false;
    const int look = recentLook(alignment, Display{});
    if (look < 0) return false;
    std::memcpy(arena_.get() + arenaSize_, bytes, size);
    records_[count_++] = {row, static_cast<uint16_t>(column), CellKind::Text,
                          static_cast<uint8_t>(look), arenaSize_ | uint64_t{size} << 32};
    arenaSize_ += size;
    return true;
  }

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Takes at most `cells` records (at least one, at most the block was
  // made for) until cleared: a sink that cuts its blocks at given cell
  // counts makes the one block it starts with short.
  void limit(size_t cells) { capacity_ = std::clamp<size_t>(cells, 1, madeFor_); }
  // The recorded cell as the reader delivers it; a text's bytes stay in
  // the block.
  Cell cell(size_t i) const {
    const Record& r = records_[i];
    const Look& look = looks_[r.look];
    Cell cell;
    cell.row = r.row;
    cell.column = r.column;
    cell.kind = r.kind;
    cell.alignment = look.alignment;
    cell.display = look.display;
    if (r.kind == CellKind::Text)
      cell.text = std::string_view(arena_.get() + (r.payload & 0xFFFFFFFF),
                                   static_cast<size_t>(r.payload >> 32));
    else
      cell.value = std::bit_cast<double>(r.payload);
    return cell;
  }
  void clear();

 private:
  struct Record {
    int32_t row;
    uint16_t column;  // a row's positions end by the range's last column, 0xFFFF at most
    CellKind kind;
    uint8_t look;
    uint64_t payload;  // the value's bits, or a text's offset (low half) and size
  };
  static_assert(sizeof(Record) == 16);
  struct Look {
    uint32_t alignment;
    Display display;
  };
  static_assert(sizeof(Look) == 16);
  static constexpr size_t kMostLooks = 256;  // a record's look index
  static constexpr size_t kRecentLooks = 32;
  static constexpr uint32_t kFirstArena = 4096;

  // A look as two words, so that two are compared in two steps.
  struct Words {
    uint64_t first, second;
  };
  static Words wordsOf(const Look& look) {
    Words words;
    std::memcpy(&words, &look, sizeof words);
    return words;
  }
  static bool same(const Look& look, uint32_t alignment, Display display) {
    const Words a = wordsOf(look);
    const Words b = wordsOf(Look{alignment, display});
    return a.first == b.first && a.second == b.second;
  }
  // The looks met lately, by a few of their bits: texts, general numbers
  // and each fixed format of a sheet fall apart there.
  static size_t recentKey(uint32_t alignment, Display display) {
    return (display.kind * 8 + display.param * 3 + alignment) % kRecentLooks;
  }
  int recentLook(uint32_t alignment, Display display) const {
    const uint16_t recent = recent_[recentKey(alignment, display)];
    return recent != 0 && same(looks_[recent - 1u], alignment, display) ? recent - 1 : -1;
  }
  // The index of the look, added if new; -1 when the table is full.
  int lookOf(uint32_t alignment, Display display);
  bool reserveArena(size_t size);

  std::unique_ptr<Record[]> records_;
  size_t count_ = 0;
  size_t capacity_;  // records it takes, madeFor_ unless limited
  size_t madeFor_;
  std::vector<Look> looks_;
  uint16_t recent_[kRecentLooks] = {};  // look index + 1; 0: none
  std::unique_ptr<char[]> arena_;       // the texts' bytes
  uint32_t arenaSize_ = 0;
  uint32_t arenaCapacity_ = 0;
};

// A sink that takes a sheet's stored cells in blocks: the reader records
// each into block() and calls blockFull() when that block is full (the
// sink then hands it on, and block() gives another); the sink's cell() is
// not called, nor pause(), and no empty cell is delivered.  sheetEnd()
// comes after the last cell, with the last block as it is.
class BlockSink : public CellSink {
 public:
  virtual CellBlock& block() = 0;
  virtual void blockFull() = 0;
  SinkNeeds needs() const override { return {false, false}; }
};

}  // namespace sc5host
