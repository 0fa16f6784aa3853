// The file as it was when it was read: a file of the same name that
// differs in device, inode, size or modification time is another file now,
// and what was read of it would be stale.
#pragma once

#include <sys/stat.h>

namespace sc5view {

struct FileWatch {
  bool watched = false;  // a named file, not standard input
  bool removed = false;  // the name is gone (what was read is still shown)
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  void take(const struct stat& info) {
    device = info.st_dev;
    inode = info.st_ino;
    size = info.st_size;
    modified = info.st_mtim;
  }
  bool same(const struct stat& info) const {
    return info.st_dev == device && info.st_ino == inode && info.st_size == size &&
           info.st_mtim.tv_sec == modified.tv_sec && info.st_mtim.tv_nsec == modified.tv_nsec;
  }
};

}  // namespace sc5view
