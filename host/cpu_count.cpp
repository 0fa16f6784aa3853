// The usable CPUs: sched_getaffinity for the mask, the control group's
// files for the quota.
#include "cpu_count.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace sc5host {

namespace {

std::string contentsOf(const std::string& path) {
  std::ifstream in(path);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first whitespace-separated word of `text` from `at` on, moving `at`
// past it.
std::string_view nextWord(std::string_view text, size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) ++at;
  const size_t start = at;
  while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\n') ++at;
  return text.substr(start, at - start);
}

bool positiveNumber(std::string_view word, int64_t& number) {
  const auto [end, failed] = std::from_chars(word.data(), word.data() + word.size(), number);
  return failed == std::errc() && end == word.data() + word.size() && number > 0;
}

// CPUs' worth of `quota` microseconds in every `period`, rounded up; 0 for
// no limit or a value that cannot be read.
int cpusOf(std::string_view quota, std::string_view period) {
  int64_t q = 0;
  int64_t p = 0;
  if (!positiveNumber(quota, q) || !positiveNumber(period, p)) return 0;
  const int64_t cpus = (q + p - 1) / p;
  return static_cast<int>(std::min<int64_t>(cpus, 1 << 20));
}

// cgroup v2: "max 100000" or "QUOTA PERIOD".
int cpusOfCpuMax(const std::string& directory) {
  const std::string text = contentsOf(directory + "/cpu.max");
  size_t at = 0;
  const std::string_view quota = nextWord(text, at);
  const std::string_view period = nextWord(text, at);
  return cpusOf(quota, period);
}

// cgroup v1: a quota of -1 means none.
int cpusOfCfs(const std::string& directory) {
  const std::string quota = contentsOf(directory + "/cpu.cfs_quota_us");
  const std::string period = contentsOf(directory + "/cpu.cfs_period_us");
  size_t a = 0;
  size_t b = 0;
  return cpusOf(nextWord(quota, a), nextWord(period, b));
}

// The lowest limit on the way from `path` (a group's path, "/" first) up
// to `mount`, the hierarchy's root; 0 for none.
template <typename Limit>
int lowestOnPath(const std::string& mount, std::string path, Limit limit) {
  int lowest = 0;
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const int here = limit(path == "/" ? mount : mount + path);
    if (here > 0 && (lowest == 0 || here < lowest)) lowest = here;
    if (path.empty() || path == "/") break;
    const size_t slash = path.rfind('/');
    path.resize(slash == std::string::npos ? 0 : std::max<size_t>(slash, 1));
  }
  return lowest;
}

}  // namespace

int affinityCpus() {
  // A mask of more CPUs than the default set holds needs a larger set.
  for (size_t cpus = 1024; cpus <= (size_t{1} << 20); cpus *= 4) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return 0;
    const size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    if (sched_getaffinity(0, size, set) == 0) {
      const int count = CPU_COUNT_S(size, set);
      CPU_FREE(set);
      return count;
    }
    CPU_FREE(set);
    if (errno != EINVAL) return 0;
  }
  return 0;
}

int quotaCpus(const std::string& selfCgroup, const std::string& mounts) {
  // Lines "ID:CONTROLLERS:PATH": "0::PATH" for v2; "N:cpu,cpuacct:PATH" for
  // the v1 hierarchy holding the cpu controller.
  const std::string text = contentsOf(selfCgroup);
  int lowest = 0;
  const auto take = [&](int limit) {
    if (limit > 0 && (lowest == 0 || limit < lowest)) lowest = limit;
  };
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (controllers.empty()) {
      take(lowestOnPath(mounts, path, cpusOfCpuMax));
      continue;
    }
    std::vector<std::string> names;
    std::istringstream list(controllers);
    for (std::string name; std::getline(list, name, ',');) names.push_back(name);
    if (std::find(names.begin(), names.end(), "cpu") == names.end()) continue;
    for (const std::string& mount : {mounts + "/" + controllers, mounts + "/cpu"})
      take(lowestOnPath(mount, path, cpusOfCfs));
  }
  // A group whose path is not seen from here (a container's own mount of
  // its group) is still limited by the files at the mount's root.
  take(cpusOfCpuMax(mounts));
  return lowest;
}

int usableCpus() {
  int cpus = affinityCpus();
  const int quota = quotaCpus();
  if (quota > 0 && (cpus <= 0 || quota < cpus)) cpus = quota;
  return std::max(cpus, 1);
}

}  // namespace sc5host
