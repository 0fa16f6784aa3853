// The floor as a program, for convert.sh: floor_csv FILE > OUT.csv
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "floor.h"

// Maps the file read-only and streams its CSV to stdout, while the cell count goes to stderr so
// that redirected output holds only CSV.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = open(argv[1], O_RDONLY);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return 1;
  const auto size = static_cast<size_t>(info.st_size);
  // mmap refuses a length of zero, so an empty file ends with 1.
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) return 1;
  const auto result = sc5bench::floorToCsv(
      static_cast<const uint8_t*>(map), size,
      [](const char* data, size_t n, void*) { std::fwrite(data, 1, n, stdout); }, nullptr);
  std::fprintf(stderr, "%lld cells\n", static_cast<long long>(result.cells));
  return 0;
}
