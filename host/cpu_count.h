// How many CPUs this process may use: the CPUs its affinity mask allows,
// bounded by the CPU time its control group grants.  Every default thread
// count (one file's conversion, files in parallel, packing a workbook, a
// batch's workers) comes from here, so that a process pinned to one core
// or limited to one core's time does not run as if it had the machine.
#pragma once

#include <string>

namespace sc5host {

// The CPUs the calling thread may run on and the process's control group
// grants time for, at least 1.
int usableCpus();

// The CPUs of the calling thread's affinity mask; 0 when it cannot be read.
int affinityCpus();

// The CPUs' worth of time a control group grants, rounded up: the lowest
// limit on the path from the process's group to the root, in cgroup v2
// (cpu.max) or v1 (cpu.cfs_quota_us over cpu.cfs_period_us); 0 when no
// limit is set.  `selfCgroup` is the process's /proc/self/cgroup and
// `mounts` the directory the hierarchies are mounted under, so that a test
// can hand it a tree of its own.
int quotaCpus(const std::string& selfCgroup = "/proc/self/cgroup",
              const std::string& mounts = "/sys/fs/cgroup");

}  // namespace sc5host
