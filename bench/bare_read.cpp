// The bare read loop, for convert.py: every 512 bytes of a file by a seek
// and a read of its own, as a host's file object serves a module that
// reads through a 512-byte window and nothing else.  bare_read FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  unsigned char window[512];
  uint64_t sum = 0;
  for (off_t at = 0;; at += static_cast<off_t>(sizeof window)) {
    if (lseek(fd, at, SEEK_SET) != at) return 1;
    const ssize_t n = read(fd, window, sizeof window);
    if (n < 0) return 1;
    if (n == 0) break;
    sum += static_cast<uint64_t>(n) + window[0];
  }
  std::fprintf(stderr, "%llu\n", static_cast<unsigned long long>(sum));
  return 0;
}
