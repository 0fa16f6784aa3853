// Checks the fast paths of number rendering on many numbers, too many for
// the unit suite: number_check [MILLIONS] (20 unless told) of each kind of
// the suite's corpora, every one in the general styles, fixed, currency,
// percent and the shortest form, against the way without the fast paths
// and against std::to_chars, on the CPUs the process may use.  Prints what
// it checked and the share the fast paths took; exits 1 at a mismatch.
#include "support/number_check.h"

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "cpu_count.h"
#include "support/number_corpora.h"

int main(int argc, char** argv) {
  const double millions = argc > 1 ? std::atof(argv[1]) : 20.0;
  const auto each = static_cast<int64_t>(millions * 1e6);
  const int threads = sc5host::usableCpus();
  // Each thread draws its own share of the numbers from a seed of its own.
  std::vector<std::vector<sc5test::NumberCheck>> checks(static_cast<size_t>(threads));
  std::vector<const char*> kinds;
  for (const auto& corpus : sc5test::numberCorpora(0)) kinds.push_back(corpus.what);
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t)
    running.emplace_back([&, t] {
      const int64_t share = each / threads + (t < each % threads ? 1 : 0);
      auto& mine = checks[static_cast<size_t>(t)];
      mine.resize(kinds.size());
      constexpr int64_t kBatch = 1 << 16;
      for (int64_t done = 0, batch = 0; done < share; done += kBatch, ++batch) {
        const auto corpora = sc5test::numberCorpora(
            std::min(kBatch, share - done),
            20261224 + static_cast<uint64_t>(t) * 1000003 + static_cast<uint64_t>(batch));
        for (size_t k = 0; k < corpora.size(); ++k) {
          uint64_t turn = static_cast<uint64_t>(done);
          for (const double value : corpora[k].values) sc5test::checkNumber(value, turn++, mine[k]);
        }
      }
    });
  for (std::thread& t : running) t.join();
  sc5test::NumberCheck total;
  int64_t numbers = 0;
  for (size_t k = 0; k < kinds.size(); ++k) {
    sc5test::NumberCheck kind;
    for (const auto& mine : checks) kind.add(mine[k]);
    numbers += kind.shortest;
    std::printf(
        "%-16s %10lld numbers, %11lld texts, %5.1f%% by the fast paths; shortest %5.1f%% fast\n",
        kinds[k], static_cast<long long>(kind.shortest),
        static_cast<long long>(kind.renders + kind.fitted + kind.shortest),
        100.0 * static_cast<double>(kind.fast) / static_cast<double>(kind.renders),
        100.0 * static_cast<double>(kind.shortestFast) / static_cast<double>(kind.shortest));
    total.add(kind);
  }
  std::printf("%lld numbers, %lld texts compared on %d threads: %lld differ\n",
              static_cast<long long>(numbers),
              static_cast<long long>(total.renders + total.fitted + total.shortest), threads,
              static_cast<long long>(total.mismatches));
  if (total.mismatches == 0) return 0;
  std::printf("first: %s\n", total.first.c_str());
  return 1;
}
