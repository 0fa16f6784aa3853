// What handing a sheet's cells to another core costs the reading thread:
// the host's reader with a sink that only counts the stored cells, the
// same reader recording them into 16-byte blocks on its own thread (the
// blocks reused in turn, never leaving it), and recording them into blocks
// handed whole to a thread on another core, which reads every record and
// gives the block back, with 16 and with 256 blocks in flight.  The
// reading thread is pinned to the first CPU the process may use and the
// taker to the second.  Rounds are interleaved, each in another order;
// medians are printed, and each case's ratio to the counting read.
// Usage: handoff_bench FILE [ROUNDS]
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cell_block.h"
#include "host_file.h"
#include "module.h"
#include "reader.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kCellsPerBlock = 4096;  // the pipeline's

// Stored cells only, no pauses.
struct Count : sc5host::CellSink {
  int64_t cells = 0;
  void cell(const sc5host::Cell&) override { ++cells; }
  sc5host::SinkNeeds needs() const override { return {false, false}; }
};

// What a taker does with a block: reads each record, as a renderer would
// begin to.
int64_t readBlock(const sc5host::CellBlock& block) {
  int64_t sum = 0;
  for (size_t i = 0; i < block.size(); ++i) {
    const sc5host::Cell cell = block.cell(i);
    sum += cell.row + cell.column + static_cast<int64_t>(cell.text.size());
  }
  return sum;
}

// Records into `inFlight` blocks used in turn; with `handOff`, each full
// block goes to a taker thread, and the reader waits while every block is
// with it.
class Recorder : public sc5host::BlockSink {
 public:
  Recorder(size_t inFlight, bool handOff, int takerCpu) : handOff_(handOff) {
    for (size_t i = 0; i < inFlight; ++i)
      free_.push_back(std::make_unique<sc5host::CellBlock>(kCellsPerBlock));
    if (handOff_) taker_ = std::thread([this, takerCpu] { take(takerCpu); });
  }
  ~Recorder() override {
    if (!handOff_) return;
    {
      std::lock_guard hold(lock_);
      done_ = true;
    }
    toTake_.notify_one();
    taker_.join();
  }

  sc5host::CellBlock& block() override {
    if (!current_) {
      std::unique_lock hold(lock_);
      toRecord_.wait(hold, [&] { return !free_.empty(); });
      current_ = std::move(free_.front());
      free_.pop_front();
    }
    return *current_;
  }
  void blockFull() override { pass(); }
  void sheetEnd() override { pass(); }

  int64_t cells() const { return cells_; }
  int64_t sum() const { return sum_; }

 private:
  void pass() {
    if (!current_) return;
    cells_ += static_cast<int64_t>(current_->size());
    std::lock_guard hold(lock_);
    if (handOff_) {
      full_.push_back(std::move(current_));
      toTake_.notify_one();
    } else {
      current_->clear();
      free_.push_back(std::move(current_));
    }
  }

  void take(int cpu) {
    if (cpu >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpu, &set);
      pthread_setaffinity_np(pthread_self(), sizeof set, &set);
    }
    for (;;) {
      std::unique_ptr<sc5host::CellBlock> block;
      {
        std::unique_lock hold(lock_);
        toTake_.wait(hold, [&] { return done_ || !full_.empty(); });
        if (full_.empty()) return;
        block = std::move(full_.front());
        full_.pop_front();
      }
      sum_ += readBlock(*block);
      block->clear();
      std::lock_guard hold(lock_);
      free_.push_back(std::move(block));
      toRecord_.notify_one();
    }
  }

  bool handOff_;
  std::unique_ptr<sc5host::CellBlock> current_;
  std::mutex lock_;
  std::condition_variable toRecord_, toTake_;
  std::deque<std::unique_ptr<sc5host::CellBlock>> free_, full_;
  bool done_ = false;
  int64_t cells_ = 0;
  int64_t sum_ = 0;  // the taker's, read after it is joined
  std::thread taker_;
};

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Case {
  const char* name;
  size_t inFlight;  // 0: counting only
  bool handOff;
  std::vector<double> times;
  int64_t cells = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: handoff_bench FILE [ROUNDS]\n");
    return 2;
  }
  const char* path = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  sc5host::Module module;
  std::string why;
  if (!sc5host::loadModule("", module, why)) {
    std::fprintf(stderr, "handoff_bench: %s\n", why.c_str());
    return 2;
  }
  // The reading thread on the first CPU allowed, the taker on the second.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  if (cpus.size() < 2) {
    std::fprintf(stderr, "handoff_bench: needs two CPUs, has %zu\n", cpus.size());
    return 2;
  }
  {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpus[0], &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
  }

  std::vector<Case> cases = {{"counting", 0, false, {}},
                             {"recording here, 16 blocks", 16, false, {}},
                             {"handed off, 16 in flight", 16, true, {}},
                             {"handed off, 256 in flight", 256, true, {}}};
  for (int round = 0; round < rounds; ++round)
    for (size_t i = 0; i < cases.size(); ++i) {
      Case& c = cases[(i + static_cast<size_t>(round)) % cases.size()];
      sc5host::Failure error;
      auto input = sc5host::openInput(path, error);
      if (input == nullptr) {
        std::fprintf(stderr, "handoff_bench: %s: %s\n", path, error.message.c_str());
        return 2;
      }
      const auto t = Clock::now();
      sc5host::Reader reader(module, std::move(input));
      if (!reader.open(error)) {
        std::fprintf(stderr, "handoff_bench: %s: %s\n", path, error.message.c_str());
        return 2;
      }
      if (c.inFlight == 0) {
        Count count;
        while (reader.readSheet(count)) {
        }
        c.cells = count.cells;
      } else {
        int64_t cells = 0;
        {
          Recorder recorder(c.inFlight, c.handOff, cpus[1]);
          while (reader.readSheet(recorder)) {
          }
          cells = recorder.cells();
        }  // the taker has taken every block
        c.cells = cells;
      }
      c.times.push_back(seconds(t));
    }

  const double base = median(cases[0].times);
  std::printf("%s: %lld stored cells, %d rounds, reading on CPU %d, taking on CPU %d\n", path,
              static_cast<long long>(cases[0].cells), rounds, cpus[0], cpus[1]);
  bool same = true;
  for (const Case& c : cases) {
    std::printf("%-27s %.4f s  %.2fx\n", c.name, median(c.times), median(c.times) / base);
    same = same && c.cells == cases[0].cells;
  }
  if (!same) std::printf("NOT the same cells in every case\n");
  return same ? 0 : 1;
}
