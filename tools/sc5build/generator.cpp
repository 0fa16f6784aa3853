// Random sheets from a seeded engine: layout records, rows and cells of every kind.
#include "sc5build/generator.h"

#include <random>
#include <string>

namespace sc5build {

namespace {

// One engine serves the whole file and each draw advances it, so adding, dropping or reordering
// draws changes what a seed yields from there on. below(n) gives 0 to n - 1, and for an n of 0
// returns 0 without drawing.
struct Random {
  std::mt19937 engine;
  uint32_t below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(engine() % n); }
  bool chance(uint32_t percent) { return below(100) < percent; }
  uint8_t byte() { return static_cast<uint8_t>(engine() & 0xFF); }
};

std::string text(Random& random, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) out += static_cast<char>('a' + random.below(26));
  return out;
}

CellFormat cellFormat(Random& random) {
  if (random.chance(40)) return {};
  return {random.byte(), static_cast<uint8_t>(random.chance(50) ? 0x10 : 0), random.byte()};
}

// The format is drawn first, whatever the kind. Cases 0 to 7 get about one cell in ten each; 8 and
// 9 both fall to the default, so plain numbers get two in ten.
Bytes cellBody(Random& random) {
  const CellFormat format = cellFormat(random);
  switch (random.below(10)) {
    case 0: {
      const size_t lengths[] = {0, 1, 5, 127, 128, 129, 254, 300};
      return labelBody(text(random, lengths[random.below(8)]), random.chance(20) ? '\'' : '"',
                       format);
    }
    case 1: return labelBody(text(random, 1 + random.below(20)), '"', format);
    case 2: return secondTextBody(text(random, random.below(12)) + "`5", format);
    case 3: return dateBody(20000 + random.below(30000), format);
    case 4: {
      // Read as a little-endian double, bytes 6 and 7 set all the exponent bits, 0x7F or 0xFF
      // giving the sign. With the other bytes zero, a low byte of 0 makes an infinity and any
      // other a NaN.
      ValueBytes special = numberValue(0);
      special[6] = 0xF0;
      special[7] = random.chance(50) ? 0x7F : 0xFF;
      special[0] = random.byte();
      return valueBody(special, format);
    }
    case 5: {
      ValueBytes error{};
      error[9] = random.chance(50) ? 8 : 22;
      return valueBody(error, format);
    }
    case 6: {
      ValueBytes value{};
      const std::string t = text(random, 5);
      value[0] = 1;
      for (int i = 0; i < 5; ++i)
        value[static_cast<size_t>(i + 1)] = static_cast<uint8_t>(t[static_cast<size_t>(i)]);
      // Byte 7 holds the length of the text that follows the value, so it must equal the size of
      // tail; 0 means no tail.
      const uint8_t extra = static_cast<uint8_t>(random.below(20));
      value[7] = extra;
      value[9] = 1;
      const std::string tail = text(random, extra);
      return valueBody(value, format, Bytes(tail.begin(), tail.end()));
    }
    case 7: {
      ValueBytes value{};
      const std::string t = text(random, 9);
      for (size_t i = 0; i < 9; ++i) value[i] = static_cast<uint8_t>(t[i]);
      value[9] = 4;
      return valueBody(value, format);
    }
    default: {
      const double values[] = {0.0,         1.5,   -12.25,
                               1234567.891, 1e300, static_cast<double>(random.below(100000))};
      return numberBody(values[random.below(6)], format);
    }
  }
}

Sheet sheet(Random& random, const GeneratorOptions& options, int index) {
  Sheet out;
  if (random.chance(50)) out.layout.push_back(sheetOptions(random.byte()));
  if (random.chance(70))
    out.layout.push_back(sheetDefaults(static_cast<uint8_t>(random.below(15)),
                                       random.chance(50) ? 1 : 0x80, random.byte()));
  // Only the second sheet has its own dimensions, and they differ from the file's: 14 columns
  // where 12 are declared, 200 rows against 40.
  if (index == 1) out.layout.push_back(dimensions(200, static_cast<uint16_t>(options.columns + 2)));
  for (int c = 0; c < 4; ++c)
    if (random.chance(50))
      out.layout.push_back(columnFormat(static_cast<uint16_t>(random.below(options.columns)),
                                        static_cast<uint8_t>(random.below(20)), random.byte(),
                                        random.byte()));
  uint16_t rowNumber = static_cast<uint16_t>(random.below(3));
  for (int r = 0; r < options.rows; ++r) {
    if (options.rowFormats && random.chance(50))
      out.cells.push_back(row(rowNumber, random.byte(), random.byte()));
    else
      out.cells.push_back(row(rowNumber));
    uint16_t column = static_cast<uint16_t>(random.below(3));
    const int cells = static_cast<int>(random.below(static_cast<uint32_t>(options.maxCellsPerRow)));
    // A cell without a column stands right after the previous one, or at column 0 when it opens
    // the row, so the implied form is allowed only there.
    bool implied = column == 0;
    for (int c = 0; c < cells && column < options.columns; ++c) {
      if (implied && random.chance(60))
        out.cells.push_back(nextCell(cellBody(random)));
      else
        out.cells.push_back(cellAt(static_cast<uint8_t>(column), cellBody(random)));
      implied = true;
      if (random.chance(30)) {
        // Moves on 1 to 3 columns. A step of 1 leaves no gap, yet the next cell still names its
        // column, so neighbours occur in both forms.
        column = static_cast<uint16_t>(column + 1 + random.below(3));
        implied = false;
      } else {
        ++column;
      }
    }
    if (random.chance(10)) out.cells.push_back(Record{9, {1, 2, 3}});
    // Row numbers are zero-based and rise by 1 to 3. The default 12 rows end at 2 + 11 * 3 = 35 at
    // most, within the 40 that generateFile declares.
    rowNumber = static_cast<uint16_t>(rowNumber + 1 + random.below(3));
  }
  return out;
}

}  // namespace

Bytes generateFile(uint32_t seed, const GeneratorOptions& options) {
  Random random{std::mt19937(seed)};
  FilePlan plan;
  plan.rows = 40;
  plan.columns = options.columns;
  if (random.chance(50)) plan.global.push_back(Record{5, {1, 2, 3, 4}});
  for (int s = 0; s < options.sheets; ++s) plan.sheets.push_back(sheet(random, options, s));
  return build(plan);
}

}  // namespace sc5build
