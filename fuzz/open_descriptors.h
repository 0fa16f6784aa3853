// The open descriptors of a fuzz target's process must not grow from one
// input to the next: a leak of one a run shows only after many runs in one
// process (fork mode hides it, each child being fresh).  Each target calls
// checkOpenDescriptors after every input.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace sc5fuzz {

// Descriptors open now, the one that counts them not included.
inline int openDescriptors() {
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) return -1;
  int count = 0;
  while (readdir(listing) != nullptr) ++count;
  closedir(listing);
  return count - 3;  // ".", ".." and the listing's own
}

// Counts after the 1st, 2nd, 4th, 8th, ... input and every 1024th past
// the 1024th, so that it costs nothing measurable; stops the process when
// more are open than after the first input and a few lazily opened ones.
inline void checkOpenDescriptors() {
  constexpr int kLazilyOpened = 8;
  static uint64_t inputs = 0;
  static int first = -1;
  ++inputs;
  if ((inputs & (inputs - 1)) != 0 && inputs % 1024 != 0) return;
  const int now = openDescriptors();
  if (now < 0) return;
  if (first < 0) first = now;
  if (now <= first + kLazilyOpened) return;
  std::fprintf(stderr, "open descriptors grew from %d after the first input to %d after %llu:\n",
               first, now, static_cast<unsigned long long>(inputs));
  if (DIR* listing = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(listing)) {
      const std::string path = std::string("/proc/self/fd/") + entry->d_name;
      char target[256] = {};
      if (entry->d_name[0] != '.' && readlink(path.c_str(), target, sizeof target - 1) > 0)
        std::fprintf(stderr, "  %s -> %s\n", entry->d_name, target);
    }
    closedir(listing);
  }
  std::abort();
}

}  // namespace sc5fuzz
