// Numbers of the kinds a sheet holds, for checking how they are rendered:
// as they are entered (a few decimals), as they are computed from those,
// any bit pattern from about 1e-8 to 1e17, and numbers a few units in the
// last place from a rounding boundary of 0 to 6 decimals.  Drawn from a
// fixed seed, so that every run checks the same numbers.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace sc5test {

struct NumberCorpus {
  const char* what;
  bool common;  // numbers as they come, not sought out for their boundaries
  std::vector<double> values;
};

// `each` numbers of every kind.
inline std::vector<NumberCorpus> numberCorpora(int64_t each, uint64_t seed = 20261223) {
  std::mt19937_64 random(seed);
  auto below = [&](uint64_t n) { return random() % n; };
  std::vector<NumberCorpus> all = {{"entered", true, {}},
                                   {"computed", true, {}},
                                   {"any double", true, {}},
                                   {"near a boundary", false, {}}};
  for (NumberCorpus& corpus : all) corpus.values.reserve(static_cast<size_t>(each));
  for (int64_t i = 0; i < each; ++i) {
    const double sign = below(4) == 0 ? -1.0 : 1.0;
    const double entered = sign * static_cast<double>(below(uint64_t{1} << (4 + below(46)))) /
                           std::pow(10.0, static_cast<double>(below(9)));
    all[0].values.push_back(entered);
    all[1].values.push_back(entered / static_cast<double>(1 + below(97)) * 1.07);
    // Any bit pattern from about 1e-8 to 1e17.
    const uint64_t bits =
        (uint64_t{996 + below(84)} << 52) | (random() & ((uint64_t{1} << 52) - 1));
    double any = 0;
    std::memcpy(&any, &bits, sizeof any);
    all[2].values.push_back(sign * any);
    // A boundary of 0 to 6 decimals, then up to 4 units in the last place off.
    const double scale = std::pow(10.0, static_cast<double>(below(7)));
    double near = (static_cast<double>(below(uint64_t{1} << 30)) + 0.5) / scale;
    for (uint64_t step = below(9); step > 0; --step)
      near = std::nextafter(near, step % 2 != 0 ? 0.0 : 1e300);
    all[3].values.push_back(sign * near);
  }
  return all;
}

}  // namespace sc5test
