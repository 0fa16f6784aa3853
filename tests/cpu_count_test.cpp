// The usable CPUs: the affinity mask as the kernel reports it in
// /proc/self/status, a mask narrowed by the test itself, and control-group
// quotas in v2 and v1 trees built for the test.  CTest also runs this suite
// under `taskset -c 0`, with SC5_EXPECT_USABLE_CPUS=1.
#include "cpu_count.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The CPUs of "Cpus_allowed_list:	0-3,8" in /proc/self/status, counted
// apart from sched_getaffinity.
int cpusAllowedByStatus() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    const std::string key = "Cpus_allowed_list:";
    if (line.compare(0, key.size(), key) != 0) continue;
    std::istringstream ranges(line.substr(key.size()));
    int count = 0;
    for (std::string range; std::getline(ranges, range, ',');) {
      const size_t dash = range.find('-');
      const int first = std::stoi(range);
      const int last = dash == std::string::npos ? first : std::stoi(range.substr(dash + 1));
      count += last - first + 1;
    }
    return count;
  }
  return -1;
}

TEST(cpu_count, the_mask_is_the_one_the_kernel_reports) {
  EXPECT_EQ(sc5host::affinityCpus(), cpusAllowedByStatus());
  EXPECT_GE(sc5host::usableCpus(), 1);
  EXPECT_LE(sc5host::usableCpus(), sc5host::affinityCpus());
  if (const char* expected = std::getenv("SC5_EXPECT_USABLE_CPUS")) {
    EXPECT_EQ(sc5host::usableCpus(), std::atoi(expected));
  }
}

TEST(cpu_count, a_narrowed_mask_is_counted) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = -1;
  int second = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE && second < 0; ++cpu)
    if (CPU_ISSET(cpu, &before)) (first < 0 ? first : second) = cpu;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(sc5host::affinityCpus(), 1);
  EXPECT_EQ(sc5host::usableCpus(), 1);
  if (second >= 0) {
    cpu_set_t two = one;
    CPU_SET(second, &two);
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    EXPECT_EQ(sc5host::affinityCpus(), 2);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
}

// A control-group tree of the test's own under a temporary directory.
class CgroupTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("sc5-cgroup-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "mounts");
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const std::string& path, const std::string& text) {
    const fs::path file = root_ / path;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  int quota() { return sc5host::quotaCpus((root_ / "self").string(), (root_ / "mounts").string()); }

  fs::path root_;
};

TEST_F(CgroupTree, version_two_takes_the_lowest_limit_on_the_path) {
  struct Case {
    const char* what;
    const char* leaf;    // cpu.max of /app/worker
    const char* parent;  // cpu.max of /app
    const char* top;     // cpu.max at the mount's root, or nothing
    int cpus;
  };
  const Case cases[] = {
      {"no limit anywhere", "max 100000\n", "max 100000\n", nullptr, 0},
      {"two CPUs' time on the leaf", "200000 100000\n", "max 100000\n", nullptr, 2},
      {"one and a half rounds up", "150000 100000\n", "max 100000\n", nullptr, 2},
      {"less than one CPU is one", "20000 100000\n", "max\n", nullptr, 1},
      {"the parent's lower limit holds", "800000 100000\n", "300000 100000\n", nullptr, 3},
      {"the leaf's lower limit holds", "100000 100000\n", "300000 100000\n", nullptr, 1},
      {"a limit at the mount's root", "max 100000\n", "max 100000\n", "400000 100000\n", 4},
      {"unreadable values are no limit", "lots 100000\n", "0 100000\n", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "mounts");
    write("self", "0::/app/worker\n");
    write("mounts/app/worker/cpu.max", c.leaf);
    write("mounts/app/cpu.max", c.parent);
    if (c.top != nullptr) write("mounts/cpu.max", c.top);
    EXPECT_EQ(quota(), c.cpus);
  }
}

TEST_F(CgroupTree, version_one_reads_the_cfs_quota_of_the_cpu_hierarchy) {
  write("self", "12:memory:/job\n4:cpu,cpuacct:/job\n1:name=systemd:/job\n");
  write("mounts/cpu,cpuacct/job/cpu.cfs_quota_us", "-1\n");
  write("mounts/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(quota(), 0);
  write("mounts/cpu,cpuacct/job/cpu.cfs_quota_us", "250000\n");
  EXPECT_EQ(quota(), 3);
  // The memory hierarchy's files say nothing about CPUs.
  write("mounts/memory/job/cpu.cfs_quota_us", "100000\n");
  write("mounts/memory/job/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(quota(), 3);
}

TEST_F(CgroupTree, nothing_to_read_is_no_limit) {
  EXPECT_EQ(quota(), 0);  // no /proc/self/cgroup
  write("self", "0::/gone\n");
  EXPECT_EQ(quota(), 0);  // the group's directory is not there
}

}  // namespace
