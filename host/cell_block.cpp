// The block of compact cell records: the looks' table and the arena's growth.
#include "cell_block.h"

#include <algorithm>

namespace sc5host {

// Cells go into a fixed array of records, while texts and looks go into side tables that the
// records point to by offset and index. Both add paths get a look index from lookOf before writing
// a record, so a refused cell leaves the count unchanged. Clearing empties everything but keeps
// the memory for the next fill.
CellBlock::CellBlock(size_t capacity)
    : records_(std::make_unique<Record[]>(std::max<size_t>(capacity, 1))),
      capacity_(std::max<size_t>(capacity, 1)),
      madeFor_(capacity_),
      arena_(std::make_unique<char[]>(kFirstArena)),
      arenaCapacity_(kFirstArena) {
  looks_.reserve(kMostLooks);
}

bool CellBlock::add(int32_t row, int32_t column, CellKind kind, uint32_t alignment, Display display,
                    uint64_t bits) {
  if (count_ == capacity_) return false;
  const int look = lookOf(alignment, display);
  // A 257th distinct look is refused even when records are still free, since a record's index has
  // eight bits.
  if (look < 0) return false;
  records_[count_++] = {row, static_cast<uint16_t>(column), kind, static_cast<uint8_t>(look), bits};
  return true;
}

bool CellBlock::addText(int32_t row, int32_t column, uint32_t alignment, std::string_view text) {
  if (count_ == capacity_ || !reserveArena(text.size())) return false;
  const int look = lookOf(alignment, Display{});
  if (look < 0) return false;
  // This cannot fail here: the room is reserved, and lookOf has just left this look in its recent
  // slot.
  return addTextRecent(row, column, alignment, text.data(), static_cast<uint32_t>(text.size()));
}

int CellBlock::lookOf(uint32_t alignment, Display display) {
  int look = recentLook(alignment, display);
  if (look >= 0) return look;
  look = -1;
  for (size_t i = 0; i < looks_.size() && look < 0; ++i)
    if (same(looks_[i], alignment, display)) look = static_cast<int>(i);
  if (look < 0) {
    if (looks_.size() == kMostLooks) return -1;
    looks_.push_back({alignment, display});
    look = static_cast<int>(looks_.size() - 1);
  }
  // Looks sharing a key evict each other, which costs only a new search; the +1 keeps 0 for an
  // empty slot.
  recent_[recentKey(alignment, display)] = static_cast<uint16_t>(look + 1);
  return look;
}

// Room for `size` more bytes of text; the arena, addressed in 32 bits,
// grows by doubling and keeps its size when cleared.
bool CellBlock::reserveArena(size_t size) {
  if (arenaCapacity_ - arenaSize_ >= size) return true;
  const uint64_t needed = uint64_t{arenaSize_} + size;
  if (needed > UINT32_MAX) return false;
  // With 4000 of 4096 bytes used, 200 more need 4200, so the arena becomes 8192. Offsets in
  // records survive the move, but text views taken earlier do not.
  const auto capacity = static_cast<uint32_t>(
      std::min<uint64_t>(std::max<uint64_t>(needed, 2 * uint64_t{arenaCapacity_}), UINT32_MAX));
  auto grown = std::make_unique<char[]>(capacity);
  if (arenaSize_ > 0) std::memcpy(grown.get(), arena_.get(), arenaSize_);
  arena_ = std::move(grown);
  arenaCapacity_ = capacity;
  return true;
}

void CellBlock::clear() {
  count_ = 0;
  capacity_ = madeFor_;
  looks_.clear();
  // Slots left over would index looks that are gone.
  std::memset(recent_, 0, sizeof recent_);
  arenaSize_ = 0;
}

}  // namespace sc5host
