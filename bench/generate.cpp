// Writes a benchmark file: generate dense CELLS [SHEETS] FILE, generate
// sparse CELLS FILE, generate empty SHEETS FILE (declared-full sheets
// holding only an empty label at IV32768), generate full SHEETS FILE (the
// same with the label "x") or generate filled FILE (a ledger on all
// 32 768 rows of 256 columns).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "ledger.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "filled") == 0) {
    const sc5build::Bytes bytes = sc5bench::filledLedger();
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
  }
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: generate dense CELLS [SHEETS] FILE | generate sparse CELLS FILE | "
                 "generate empty SHEETS FILE | generate full SHEETS FILE | generate filled FILE\n");
    return 2;
  }
  const long long cells = std::atoll(argv[2]);
  sc5build::Bytes bytes;
  const char* path = argv[argc - 1];
  if (std::strcmp(argv[1], "sparse") == 0)
    bytes = sc5bench::sparseSheet(static_cast<int>(cells));
  else if (std::strcmp(argv[1], "empty") == 0)
    bytes = sc5bench::declaredFullEmpty(static_cast<int>(cells));
  else if (std::strcmp(argv[1], "full") == 0)
    bytes = sc5bench::declaredFull(static_cast<int>(cells));
  else
    bytes = sc5bench::denseLedger(cells, argc == 5 ? std::atoi(argv[3]) : 1);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
