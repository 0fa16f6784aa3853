// Ledger rows drawn from a fixed seed, so every run measures the same file.
#include "ledger.h"

#include <random>
#include <string>

namespace sc5bench {

using namespace sc5build;

namespace {

constexpr const char* kLabels[] = {"Rent", "Wages",   "Stock", "Fuel",
                                   "Tax",  "Repairs", "Sales", "Misc"};

// Counts grid positions, not stored cells: `cells` includes the positions left empty, so about
// nine in ten are stored. The row count rounds up, and the inner loop stops the last row early:
// 1,001 cells on 250 columns make 5 rows, the fifth with one position.
std::vector<Record> ledgerRows(std::mt19937& random, int64_t cells, int columns) {
  std::vector<Record> out;
  const int64_t rows = (cells + columns - 1) / columns;
  for (int64_t r = 0; r < rows; ++r) {
    out.push_back(row(static_cast<uint16_t>(r)));
    bool implied = true;  // the next stored cell follows the previous one
    for (int c = 0; c < columns && r * columns + c < cells; ++c) {
      const uint32_t pick = random() % 100;
      if (pick < 10) {
        // A skipped position breaks the run, so the next stored cell has to name its column
        // through cellAt. Every row starts with the run intact, as its first position is column 0.
        implied = false;
        continue;
      }
      Bytes body;
      // The bounds are cumulative over 0 to 99: 10 empty, 20 labels, then 23, 23 and 24 for the
      // three kinds of number, 70 together.
      if (pick < 30) {
        body = labelBody(kLabels[random() % 8]);
      } else if (pick < 53) {
        body =
            numberBody(static_cast<double>(random() % 10'000'000) / 100.0, {0x01});  // two decimals
      } else if (pick < 76) {
        body = numberBody(static_cast<double>(random() % 100'000));
      } else {
        body = numberBody(static_cast<double>(random()) / 3.0e3 + 1.0 / 7.0);
      }
      out.push_back(implied ? nextCell(body) : cellAt(static_cast<uint8_t>(c), body));
      implied = true;
    }
  }
  return out;
}

}  // namespace

Bytes denseLedger(int64_t cells, int sheets) {
  // One generator runs through all the sheets, so each gets different rows, and adding or moving a
  // draw changes everything after it.
  std::mt19937 random(20261222);
  FilePlan plan;
  // The division drops a remainder: 1,000 cells on 3 sheets give 333 each, 999 in all. `sheets`
  // must not be zero.
  const int64_t perSheet = cells / sheets;
  plan.rows = static_cast<uint16_t>(
      std::min<int64_t>(32767, (perSheet + kLedgerColumns - 1) / kLedgerColumns));
  plan.columns = kLedgerColumns;
  for (int s = 0; s < sheets; ++s)
    plan.sheets.push_back(
        Sheet{{sheetDefaults(10, 1, 0)}, ledgerRows(random, perSheet, kLedgerColumns)});
  return build(plan);
}

Bytes filledLedger() {
  std::mt19937 random(20270104);
  FilePlan plan;
  plan.rows = 32768;
  plan.columns = 256;
  plan.sheets.push_back(
      Sheet{{sheetDefaults(10, 1, 0)}, ledgerRows(random, int64_t{32768} * 256, 256)});
  return build(plan);
}

Bytes sparseSheet(int cells) {
  std::mt19937 random(7);
  std::vector<Record> stream;
  for (int i = 0; i < cells; ++i) {
    // The step between rows is a whole number: 100 cells lie 320 rows apart, from row 0 to row
    // 31,680. Counts from 1 to 32,000 give each cell a row of its own.
    stream.push_back(row(static_cast<uint16_t>(i * (32000 / cells))));
    stream.push_back(cellAt(static_cast<uint8_t>(random() % 26), numberBody(i)));
  }
  return singleSheet(stream, 32000, 26);
}

Bytes declaredFullEmpty(int sheets) {
  FilePlan plan;
  plan.rows = 32768;
  plan.columns = 256;
  for (int s = 0; s < sheets; ++s)
    plan.sheets.push_back(Sheet{{}, {row(32767), cellAt(255, labelBody(""))}});
  return build(plan);
}

Bytes declaredFull(int sheets) {
  FilePlan plan;
  plan.rows = 32768;
  plan.columns = 256;
  for (int s = 0; s < sheets; ++s)
    plan.sheets.push_back(Sheet{{}, {row(32767), cellAt(255, labelBody("x"))}});
  return build(plan);
}

}  // namespace sc5bench
