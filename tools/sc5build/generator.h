// Seeded, deterministic SuperCalc 5 files for property tests, the fuzz seed
// corpus and the benchmarks: several sheets with layout records, rows with
// and without format bytes, and every kind of cell at explicit and implied
// columns.
#pragma once

#include <cstdint>

#include "sc5build/builder.h"

namespace sc5build {

struct GeneratorOptions {
  int sheets = 3;
  int rows = 12;  // rows with stored cells, spread over the sheet
  int maxCellsPerRow = 8;
  bool rowFormats = true;  // RowRecords carry format bytes
  uint16_t columns = 12;   // declared column count
};

Bytes generateFile(uint32_t seed, const GeneratorOptions& options = {});

}  // namespace sc5build
