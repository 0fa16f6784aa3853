// Large SuperCalc 5 files for the benchmarks, deterministic for a given
// size: dense ledgers (70% numbers, a third each with two decimals, whole
// and full-precision; 20% short labels; 10% empty) on 250 columns, and a
// sparse sheet of a few cells spread over 32 000 rows; and declared-full
// sheets, whose dimensions declare all 32 768 rows of 256 columns and whose
// one stored cell, a label, stands at the last of them (IV32768), so that
// the walk passes over 8.4 M empty positions before it; and the same with
// an empty label there, a file of empty sheets (255 of them in 4.9 KB); and
// a ledger filling all 32 768 rows of 256 columns (7.5 M stored cells).
#pragma once

#include <cstdint>

#include "sc5build/builder.h"

namespace sc5bench {

inline constexpr int kLedgerColumns = 250;

sc5build::Bytes denseLedger(int64_t cells, int sheets = 1);
sc5build::Bytes filledLedger();
sc5build::Bytes sparseSheet(int cells);
sc5build::Bytes declaredFull(int sheets);
sc5build::Bytes declaredFullEmpty(int sheets);

}  // namespace sc5bench
