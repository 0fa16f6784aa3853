// The interactive view's reading on a large file, as the viewer drives it:
// the first screen (and the rows read for it), the first pass to the end,
// then jumps to random screens, each a restore plus reading to its rows;
// and the process's peak memory.
//
//   view_bench FILE [SCREEN_ROWS] [JUMPS]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "file_view.h"
#include "host_file.h"
#include "module.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: view_bench FILE [SCREEN_ROWS] [JUMPS]\n");
    return 2;
  }
  const int32_t screen = argc > 2 ? std::atoi(argv[2]) : 50;
  const int jumps = argc > 3 ? std::atoi(argv[3]) : 2000;
  sc5host::Module module;
  std::string error;
  if (!sc5host::loadModule("", module, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  sc5host::Failure failure;
  auto input = sc5host::openInput(argv[1], failure);
  if (!input) {
    std::fprintf(stderr, "%s: %s\n", argv[1], failure.message.c_str());
    return 1;
  }
  const uint64_t bytes = input->size;
  std::vector<sc5view::ViewRow> rows;

  auto start = Clock::now();
  sc5view::FileView view(module, std::move(input), sc5host::Encoding::Cp437);
  if (!view.open(failure)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], failure.message.c_str());
    return 1;
  }
  view.rows(0, screen, rows);
  std::printf("file: %.1f MB, %d positions a row, a mark every %d rows\n", bytes / 1e6,
              view.positions(), view.rowsPerMark());
  std::printf("first screen (%d rows): %.2f ms, %lld rows read\n", screen, millisecondsSince(start),
              static_cast<long long>(view.rowsRead()));

  start = Clock::now();
  view.readToEnd();
  std::printf("first pass to the end: %.1f ms, %d rows\n", millisecondsSince(start),
              view.rowsSeen());

  std::mt19937 random(1);
  std::vector<double> times;
  int64_t read = 0;
  for (int i = 0; i < jumps; ++i) {
    const auto first = static_cast<int32_t>(random() % static_cast<unsigned>(view.rowsSeen()));
    const int64_t before = view.rowsRead();
    start = Clock::now();
    view.rows(first, screen, rows);
    times.push_back(millisecondsSince(start));
    read += view.rowsRead() - before;
  }
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) { return times[static_cast<size_t>(q * (times.size() - 1))]; };
  std::printf(
      "%d random jumps: median %.3f ms, 99th percentile %.3f ms, slowest %.3f ms, "
      "%.0f rows read a jump\n",
      jumps, at(0.5), at(0.99), times.back(), static_cast<double>(read) / jumps);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
