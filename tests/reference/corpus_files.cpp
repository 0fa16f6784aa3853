// The differential corpus's files, deterministic: the same bytes on every
// machine.
#include <algorithm>

#include "reference/corpus.h"
#include "sc5build/builder.h"
#include "sc5build/generator.h"

namespace sc5ref {

namespace {

using namespace sc5build;

// A small generator with a fixed sequence, for the corruptions.
struct Sequence {
  // Must not start at zero: the shifts and xors turn zero into zero, so each draw would give the
  // same value.
  uint32_t state;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // Gives 0 to n - 1. For n == 0 it answers 0 and draws nothing, so the state stays as it was.
  size_t below(size_t n) { return n == 0 ? 0 : next() % n; }
};

// A label whose record begins at `offset` of a one-sheet file: a filler
// record in the global part moves the sheet.
Bytes labelAt(size_t offset, const std::string& text, bool columnByte) {
  // The plan is built twice: once without the filler, to measure where the next cell would begin,
  // and once with it. The cells are added only after the measuring, so the first of them takes the
  // place the end record had.
  FilePlan plan;
  plan.rows = 10;
  plan.columns = 4;
  plan.sheets.push_back(Sheet{{}, {row(0)}});
  const size_t before = build(plan).size() - 2;  // where the SheetEndRecord begins
  // Unsigned: `offset` has to be at least `before` + 2, as a smaller one wraps round to a huge
  // body.
  const size_t filler = offset - before;         // a whole record: at least its header
  // The header is part of the filler: two bytes for a short body, three for a long one. A filler
  // of 100 bytes leaves 98 for the body, one of 300 leaves 297.
  const size_t body = filler - 2 < 128 ? filler - 2 : filler - 3;
  // The reference's open passes over type 9 on its way to the directory, so the filler moves the
  // sheet without adding a cell.
  plan.global.push_back(Record{9, Bytes(body, 0x55), body >= 128});
  Record cell = columnByte ? cellAt(1, labelBody(text)) : nextCell(labelBody(text));
  plan.sheets.back().cells.push_back(cell);
  plan.sheets.back().cells.push_back(nextCell(numberBody(7)));
  return build(plan);
}

// A cell at row 3, column 255 of a declared-full grid whose record begins
// at `offset`, so that its header can lie across the window's edge.
Bytes farCellAt(size_t offset) {
  FilePlan plan;
  // Rows and columns count from zero, so 4 and 256 make row 3, column 255 the last position of the
  // grid; the second cell, stored without a column, comes after it.
  plan.rows = 4;
  plan.columns = 256;
  plan.sheets.push_back(Sheet{{}, {row(3)}});
  const size_t before = build(plan).size() - 2;
  const size_t filler = offset - before;
  const size_t body = filler - 2 < 128 ? filler - 2 : filler - 3;
  plan.global.push_back(Record{9, Bytes(body, 0x55), body >= 128});
  plan.sheets.back().cells.push_back(cellAt(255, labelBody("far")));
  plan.sheets.back().cells.push_back(nextCell(numberBody(8)));
  return build(plan);
}

// Grids whose dimensions declare far more than their cells fill: the walk
// passes over long stretches of empty positions, across rows, up to cells
// stored with and without their column, beyond the row's last position,
// and in row 32767.
std::vector<CorpusFile> declaredFull() {
  std::vector<CorpusFile> out;
  auto grid = [](uint16_t rows, uint16_t columns, std::vector<std::vector<Record>> sheets) {
    FilePlan plan;
    plan.rows = rows;
    plan.columns = columns;
    for (auto& cells : sheets) plan.sheets.push_back(Sheet{{}, std::move(cells)});
    return build(plan);
  };
  out.push_back({"declared-full, one cell at the far end of each sheet",
                 grid(6, 256,
                      {{row(5), cellAt(255, labelBody("x"))},
                       {row(4), cellAt(255, numberBody(2)), nextCell(numberBody(3))}})});
  out.push_back({"declared-full, implied cells of later rows",
                 grid(8, 256,
                      {{row(2), nextCell(numberBody(1)), nextCell(numberBody(2)), row(5),
                        cellAt(3, numberBody(3)), nextCell(labelBody("n")), row(7),
                        nextCell(labelBody("last"))}})});
  out.push_back({"declared-full, implied cells before the first row",
                 grid(4, 256,
                      {{nextCell(numberBody(1)), nextCell(numberBody(2)), row(2),
                        nextCell(labelBody("r"))}})});
  // Row 0 leaves out column 1 alone, then columns 4 to 99. Row 1 fills column 255 and stores one
  // more cell behind it, and row 2 has no record at all.
  out.push_back(
      {"declared-full, gaps of one and of many",
       grid(4, 256,
            {{row(0), cellAt(0, numberBody(0)), cellAt(2, numberBody(2)), nextCell(numberBody(3)),
              cellAt(100, labelBody("c")), row(1), cellAt(1, numberBody(1)),
              cellAt(255, numberBody(255)), nextCell(labelBody("past")), row(3),
              cellAt(254, numberBody(4)), nextCell(numberBody(5))}})});
  // With 100 columns the last is 99. Row 1 begins beyond it, row 2 steps over it with implied
  // cells, and row 4 goes back from 200 to 50.
  out.push_back(
      {"cells beyond the row's last position",
       grid(6, 100,
            {{row(1), cellAt(150, numberBody(1)), row(2), cellAt(99, numberBody(2)),
              nextCell(numberBody(3)), nextCell(numberBody(4)), row(4), cellAt(200, numberBody(5)),
              cellAt(50, numberBody(6)), row(5), nextCell(numberBody(7))}})});
  for (size_t at : {509u, 510u, 511u, 512u})
    out.push_back({"far cell record at " + std::to_string(at), farCellAt(at)});
  // As a signed 16-bit count 32768 reads as -32768, which the reference's lastRowOf returns
  // unchanged; 32767 is the highest row such a number can name.
  out.push_back(
      {"one column down to row 32767",
       grid(32768, 1, {{row(32767), cellAt(0, numberBody(1)), nextCell(labelBody("end"))}})});
  out.push_back({"cells beyond the last position of rows 32766 and 32767",
                 grid(32768, 100,
                      {{row(32766), cellAt(150, numberBody(1)), row(32767),
                        cellAt(200, numberBody(2)), nextCell(numberBody(3))}})});
  out.push_back({"one column, a cell beyond it in row 32767",
                 grid(32768, 1, {{row(32767), cellAt(3, numberBody(3))}})});
  return out;
}

std::vector<CorpusFile> shapes() {
  std::vector<CorpusFile> out;
  // Six offsets lie around byte 512, the end of a full first window, and three just below 1024. At
  // 511 the type byte is the window's last, and the length comes from the next refill.
  for (size_t at : {507u, 508u, 509u, 510u, 511u, 512u, 1021u, 1022u, 1023u}) {
    out.push_back({"label record at " + std::to_string(at), labelAt(at, "straddle", false)});
    out.push_back({"column record at " + std::to_string(at), labelAt(at, "straddle", true)});
  }
  // Directory offsets past the end of the file, and into a cell body.
  {
    // 600 letters are more than a 512-byte window holds, so this text cannot be read without a
    // refill.
    FilePlan plan;
    plan.sheets = {Sheet{{}, {row(0), cellAt(0, labelBody(std::string(600, 'q')))}},
                   Sheet{{}, {row(1), nextCell(numberBody(2))}}};
    Bytes bytes = build(plan);
    Bytes past = bytes;
    // The directory's entries begin at byte 20, after 12 bytes of signature, 6 of dimensions and 2
    // of directory header. Each takes four bytes, low byte first, so sheet 1's is at 24 and now
    // ends in 0xFFF0.
    past[12 + 6 + 2 + 4] = 0xF0;  // sheet 1's offset, low byte
    past[12 + 6 + 2 + 5] = 0xFF;
    out.push_back({"second sheet offset past the end", past});
    Bytes first = bytes;
    first[12 + 6 + 2 + 1] = 0x40;  // sheet 0 at 0x40xx
    out.push_back({"first sheet offset past the end", first});
    Bytes inside = bytes;
    inside[12 + 6 + 2] = static_cast<uint8_t>(inside[12 + 6 + 2] + 9);
    out.push_back({"first sheet offset inside a cell", inside});
  }
  // Even the shortest text, 129 letters, is above the 127 that a one-byte record length can give.
  out.push_back({"long texts", singleSheet({row(0), cellAt(0, labelBody(std::string(300, 'x'))),
                                            nextCell(secondTextBody(std::string(300, 'y'))),
                                            nextCell(labelBody(std::string(129, 'z')))})});
  out.push_back(
      {"the last row",
       singleSheet({row(32767), cellAt(2, numberBody(1)), nextCell(labelBody("end"))}, 100, 3)});
  out.push_back({"no sheet end", [] {
                   FilePlan plan;
                   plan.sheets = {Sheet{{}, {row(0), nextCell(numberBody(1))}, false}};
                   return build(plan);
                 }()});
  out.push_back({"cells before the first row",
                 singleSheet({nextCell(numberBody(1)), cellAt(3, labelBody("a")), row(1),
                              nextCell(labelBody("b"))})});
  out.push_back({"many sheets", [] {
                   FilePlan plan;
                   plan.columns = 2;
                   // Forty offsets of four bytes make a directory of 160 bytes, so its own header
                   // needs the two-byte length.
                   for (int i = 0; i < 40; ++i)
                     plan.sheets.push_back(
                         Sheet{{}, {row(static_cast<uint16_t>(i % 3)), nextCell(numberBody(i))}});
                   return build(plan);
                 }()});
  // A count of 300 would make 299 the last column; the reference's lastColumnOf brings it down to
  // 255, and the cells at 250 to 252 stay inside.
  out.push_back({"300 columns", singleSheet({row(0), cellAt(250, numberBody(1)),
                                             nextCell(numberBody(2)), nextCell(numberBody(3))},
                                            5, 300)});
  return out;
}

// The first 12 bytes, the signature, stay whole: with a wrong one the open refuses the file and
// the damage behind it is not reached. `bytes` must be longer than those 12.
Bytes corrupted(const Bytes& bytes, Sequence& sequence) {
  Bytes out = bytes;
  switch (sequence.below(4)) {
    case 0:  // a few bytes changed
      // One to four changes, which can hit the same byte twice or draw the value it already had.
      for (size_t n = 1 + sequence.below(4); n > 0; --n)
        out[12 + sequence.below(out.size() - 12)] = static_cast<uint8_t>(sequence.next());
      break;
    case 1:  // cut short
      // The new size is between 12 and one less than the old, so at least the last byte goes.
      out.resize(12 + sequence.below(out.size() - 12));
      break;
    case 2:  // a byte inserted
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(12 + sequence.below(out.size() - 12)),
                 static_cast<uint8_t>(sequence.next()));
      break;
    default:  // a byte taken out
      // The index runs from 12 to size - 2, so the last byte is not the one taken.
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(12 + sequence.below(out.size() - 13)));
  }
  return out;
}

}  // namespace

std::vector<CorpusFile> corpusFiles() {
  std::vector<CorpusFile> files;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    // The options follow from the seed by different remainders, so they vary out of step. Seed 7
    // gives 4 sheets, 9 rows, at most 2 cells a row, row formats and 38 columns.
    GeneratorOptions options;
    options.sheets = 1 + static_cast<int>(seed % 4);
    options.rows = 2 + static_cast<int>(seed % 11);
    options.maxCellsPerRow = 1 + static_cast<int>(seed * 7 % 12);
    options.rowFormats = seed % 3 != 0;
    options.columns = static_cast<uint16_t>(3 + seed * 5 % 40);
    files.push_back({"generated " + std::to_string(seed), generateFile(seed, options)});
  }
  for (CorpusFile& shape : shapes()) files.push_back(std::move(shape));
  for (CorpusFile& shape : declaredFull()) files.push_back(std::move(shape));
  // Fixed before the loop, which appends to the same vector; otherwise the copies would be
  // corrupted in their turn and the loop would not end.
  const size_t originals = files.size();
  // One sequence runs through all the copies, so a file added or moved above changes the damage
  // done to those after it.
  Sequence sequence{0x5C5F22u};
  for (size_t i = 0; i < originals; ++i)
    for (int copy = 0; copy < 3; ++copy)
      files.push_back({files[i].name + ", corrupted " + std::to_string(copy),
                       corrupted(files[i].bytes, sequence)});
  return files;
}

}  // namespace sc5ref
