// Writes a benchmark file: generate dense CELLS [SHEETS] FILE, generate
// sparse CELLS FILE, or generate empty SHEETS FILE (declared-full sheets
// holding only an empty label at IV32768).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "ledger.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: generate dense CELLS [SHEETS] FILE | generate sparse CELLS FILE | "
                 "generate empty SHEETS FILE\n");
    return 2;
  }
  const long long cells = std::atoll(argv[2]);
  sc5build::Bytes bytes;
  const char* path = argv[argc - 1];
  if (std::strcmp(argv[1], "sparse") == 0)
    bytes = sc5bench::sparseSheet(static_cast<int>(cells));
  else if (std::strcmp(argv[1], "empty") == 0)
    bytes = sc5bench::declaredFullEmpty(static_cast<int>(cells));
  else
    bytes = sc5bench::denseLedger(cells, argc == 5 ? std::atoi(argv[3]) : 1);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
