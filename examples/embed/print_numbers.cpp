// A program embedding the host library: prints every number of a file with
// its place.
#include <cstdio>
#include <string>

#include "reader.h"

struct Print : sc5host::CellSink {
  void cell(const sc5host::Cell& cell) override {
    // Other kinds of cell print nothing; row and column are printed one higher than stored, so row
    // 0, column 2 shows as row 1 column 3.
    if (cell.kind == sc5host::CellKind::Number)
      std::printf("sheet row %d column %d: %g\n", cell.row + 1, cell.column + 1, cell.value);
  }
};

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  sc5host::Module module;
  std::string error;
  // The comma expression prints the error, then yields 1 as the exit status.
  if (!sc5host::loadModule("", module, error)) return std::puts(error.c_str()), 1;
  auto input = sc5host::openInput(argv[1], error);
  if (!input) return std::puts(error.c_str()), 1;
  sc5host::Reader reader(module, std::move(input));
  if (!reader.open(error)) return std::puts(error.c_str()), 1;
  Print print;
  // The body is empty because readSheet itself passes the cells to print.
  while (reader.readSheet(print)) {
  }
  return 0;
}
