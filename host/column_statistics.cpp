// Column statistics: counting scans, the values kept in pooled blocks, and
// each column finished (sorted, its median, distinct values and deviation)
// on the usable CPUs.
#include "column_statistics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <thread>

#include "cpu_count.h"
#include "number_text.h"

namespace sc5host {

namespace {

constexpr uint32_t kBlockSlots = 512;  // 4 KiB a block

// Blocks of slots, at most `limit` of them in use at once.
class Pool {
 public:
  explicit Pool(size_t limitSlots) : limit_(std::max<size_t>(1, limitSlots / kBlockSlots)) {}
  // A block's number, or false when `limit` are in use.
  bool take(uint32_t& block) {
    if (!free_.empty()) {
      block = free_.back();
      free_.pop_back();
      return true;
    }
    if (blocks_.size() >= limit_) return false;
    block = static_cast<uint32_t>(blocks_.size());
    blocks_.push_back(std::make_unique<uint64_t[]>(kBlockSlots));
    return true;
  }
  void give(uint32_t block) { free_.push_back(block); }
  uint64_t* at(uint32_t block) const { return blocks_[block].get(); }
  size_t limit() const { return limit_; }

 private:
  size_t limit_;
  std::vector<std::unique_ptr<uint64_t[]>> blocks_;
  std::vector<uint32_t> free_;
};

// A run of values in pooled blocks: all of them full but the last.
struct Run {
  std::vector<uint32_t> blocks;
  uint32_t lastFill = kBlockSlots;
  size_t size() const { return blocks.empty() ? 0 : (blocks.size() - 1) * kBlockSlots + lastFill; }
  bool push(Pool& pool, uint64_t value) {
    if (lastFill == kBlockSlots) {
      uint32_t block = 0;
      if (!pool.take(block)) return false;
      blocks.push_back(block);
      lastFill = 0;
    }
    pool.at(blocks.back())[lastFill++] = value;
    return true;
  }
  void release(Pool& pool) {
    for (const uint32_t block : blocks) pool.give(block);
    blocks.clear();
    lastFill = kBlockSlots;
  }
  // The values as `T` (8 bytes: the slots' bits), in the order kept.
  template <typename T>
  std::vector<T> copy(const Pool& pool) const {
    static_assert(sizeof(T) == sizeof(uint64_t));
    std::vector<T> out(size());
    for (size_t i = 0; i < blocks.size(); ++i)
      std::memcpy(out.data() + i * kBlockSlots, pool.at(blocks[i]),
                  (i + 1 == blocks.size() ? lastFill : kBlockSlots) * sizeof(T));
    return out;
  }
};

// The blocks a column's values take.
size_t blocksFor(int64_t values) {
  return static_cast<size_t>((values + kBlockSlots - 1) / kBlockSlots);
}

enum class Keeping : uint8_t { No, Yes, Later };

struct ColumnWork {
  Keeping keeping = Keeping::Yes;
  Run numbers;                       // the numbers' bits
  Run texts;                         // hashes of the texts' bytes
  std::vector<const char*> markers;  // the distinct error markers met
};

void finish(const Pool& pool, const ColumnWork& work, ColumnStatistics& s) {
  s.median = 0;
  s.deviation = std::numeric_limits<double>::quiet_NaN();
  int64_t distinct = 0;
  {
    std::vector<double> values = work.numbers.copy<double>(pool);
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n > 0) {
      const double low = values[(n - 1) / 2], high = values[n / 2];
      s.median = (low + high) / 2;
      if (std::isinf(s.median) && std::isfinite(low) && std::isfinite(high))
        s.median = low / 2 + high / 2;
    }
    if (n > 1) {
      // Around the exact mean, the squares summed with their rounding error.
      const double mean = s.mean();
      ExactSum squares;
      for (const double value : values) squares.add((value - mean) * (value - mean));
      s.deviation = std::sqrt(squares.value() / static_cast<double>(n - 1));
    }
    distinct = static_cast<int64_t>(std::unique(values.begin(), values.end()) - values.begin());
  }
  std::vector<uint64_t> hashes = work.texts.copy<uint64_t>(pool);
  std::sort(hashes.begin(), hashes.end());
  distinct += static_cast<int64_t>(std::unique(hashes.begin(), hashes.end()) - hashes.begin());
  s.distinct = distinct + static_cast<int64_t>(work.markers.size());
}

// Finishes the kept columns, on the usable CPUs when there is enough to
// share, and gives their blocks back.
void finishKept(Pool& pool, std::vector<ColumnWork>& work, std::vector<ColumnStatistics>& out) {
  std::vector<size_t> kept;
  size_t values = 0;
  for (size_t c = 0; c < work.size(); ++c) {
    if (work[c].keeping != Keeping::Yes) continue;
    kept.push_back(c);
    values += work[c].numbers.size() + work[c].texts.size();
  }
  constexpr size_t kValuesAThread = 1 << 16;
  const size_t threads =
      std::clamp<size_t>(values / kValuesAThread, 1, static_cast<size_t>(usableCpus()));
  const auto share = [&](size_t t) {
    for (size_t i = t; i < kept.size(); i += threads) finish(pool, work[kept[i]], out[kept[i]]);
  };
  if (threads == 1 || kept.size() < 2) {
    share(0);
  } else {
    std::vector<std::jthread> helpers;
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(share, t);
    share(0);
  }
  for (const size_t c : kept) {
    work[c].numbers.release(pool);
    work[c].texts.release(pool);
    work[c].keeping = Keeping::No;
  }
}

}  // namespace

double ColumnStatistics::mean() const {
  return totals.numbers > 0 ? totals.sum.value() / static_cast<double>(totals.numbers) : 0;
}

int columnStatistics(FileView& view, int32_t first, int32_t last, const RowSet& shown,
                     std::vector<ColumnStatistics>& out, const FileView::Progress& progress,
                     size_t valueBudget) {
  out.assign(static_cast<size_t>(std::max(0, last - first + 1)), ColumnStatistics{});
  std::vector<ColumnWork> work(out.size());
  for (size_t c = 0; c < out.size(); ++c) out[c].column = first + static_cast<int32_t>(c);
  Pool pool(valueBudget);
  const auto keep = [&](ColumnWork& w, const Cell& cell) {
    Run& run = cell.kind == CellKind::Number ? w.numbers : w.texts;
    const uint64_t value = cell.kind == CellKind::Number ? std::bit_cast<uint64_t>(cell.value)
                                                         : std::hash<std::string_view>{}(cell.text);
    if (run.push(pool, value)) return;
    // The pool is used up: this column is read again later.
    w.numbers.release(pool);
    w.texts.release(pool);
    w.keeping = Keeping::Later;
  };

  // The first scan counts every column and keeps what the pool holds.
  const FileView::Visitor count = [&](const Cell& cell) {
    if (cell.column < first || cell.column > last) return true;
    const auto c = static_cast<size_t>(cell.column - first);
    ColumnStatistics& s = out[c];
    ColumnWork& w = work[c];
    s.totals.add(cell);
    if (cell.kind == CellKind::Number || cell.kind == CellKind::Text) {
      if (w.keeping == Keeping::Yes) keep(w, cell);
    } else {
      ++s.errors;
      const char* marker = specialMarker(cell.kind, cell.value);
      if (std::none_of(w.markers.begin(), w.markers.end(),
                       [&](const char* m) { return std::strcmp(m, marker) == 0; }))
        w.markers.push_back(marker);
    }
    return true;
  };
  int64_t rows = 0;
  if (!scanRowSet(view, shown, count, progress, rows)) return 0;
  for (ColumnStatistics& s : out) {
    s.rows = rows;
    s.listed = !shown.all;
  }
  finishKept(pool, work, out);
  int scans = 1;

  // Then the columns left over, as many a scan as the pool holds (at
  // least one), their counts now known.
  const FileView::Visitor again = [&](const Cell& cell) {
    if (cell.column < first || cell.column > last) return true;
    ColumnWork& w = work[static_cast<size_t>(cell.column - first)];
    if (w.keeping == Keeping::Yes && (cell.kind == CellKind::Number || cell.kind == CellKind::Text))
      keep(w, cell);
    return true;
  };
  for (;;) {
    size_t blocks = 0;
    bool any = false;
    for (size_t c = 0; c < work.size(); ++c) {
      if (work[c].keeping != Keeping::Later) continue;
      const size_t need = blocksFor(out[c].totals.numbers) + blocksFor(out[c].totals.texts);
      if (any && blocks + need > pool.limit()) continue;
      blocks += need;
      any = true;
      work[c].keeping = Keeping::Yes;
    }
    if (!any) break;
    // A lone column larger than the pool takes what it needs.
    if (blocks > pool.limit()) pool = Pool(blocks * kBlockSlots);
    if (!scanRowSet(view, shown, again, progress, rows)) return 0;
    ++scans;
    finishKept(pool, work, out);
  }
  return scans;
}

}  // namespace sc5host
