// Writes the seed corpus of the fuzz targets: files of every record type
// and cell kind, several sheets and long texts, each behind a few host
// behaviours; position records taken from a real read; and the
// differential corpus's files behind a few host scripts.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "reference/corpus.h"
#include "sc5build/builder.h"
#include "sc5build/generator.h"

using namespace sc5build;

namespace {

void write(const std::filesystem::path& path, const Bytes& control, const Bytes& file) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(control.data()),
            static_cast<std::streamsize>(control.size()));
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::filesystem::path files = argv[1], positions = argv[2], references = argv[3];
  std::filesystem::create_directories(files);
  std::filesystem::create_directories(positions);
  std::filesystem::create_directories(references);
  const Bytes behaviours[] = {
      {0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 1, 1, 0, 0, 0},   {2, 0, 0, 0, 0, 50, 0, 0},
      {3, 0, 4, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 2, 255, 0, 0}, {1, 0, 255, 3, 1, 1, 1, 3},
  };
  int n = 0;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    GeneratorOptions options;
    options.rowFormats = seed % 2 == 0;
    options.sheets = 1 + static_cast<int>(seed % 4);
    options.rows = 3 + static_cast<int>(seed % 6);
    write(files / ("generated-" + std::to_string(seed)), behaviours[seed % 6],
          generateFile(seed, options));
    ++n;
  }
  // Small files of particular shapes.
  const std::vector<std::vector<Record>> shapes = {
      {row(0), cellAt(0, labelBody(std::string(300, 'x'))),
       nextCell(secondTextBody(std::string(300, 'y')))},
      {row(32767), cellAt(255, numberBody(1))},
      {row(0x8000), nextCell(numberBody(2)), Record{17, {1}}, nextCell(dateBody(33000))},
      {row(1), cellAt(3, valueBody(ValueBytes{1, 'a', 'b', 'c', 'd', 'e', 0, 200, 0, 1}, {},
                                   Bytes(20, 'z')))},
  };
  for (const auto& cells : shapes) {
    write(files / ("shape-" + std::to_string(n)), behaviours[0], singleSheet(cells, 40, 300));
    ++n;
  }
  for (int i = 0; i < 8; ++i) {
    Bytes position(20, 0);
    position[4] = static_cast<uint8_t>(i % 3);  // sheet
    position[6] = static_cast<uint8_t>(i * 3);  // row
    position[8] = static_cast<uint8_t>(i);      // column
    position[10] = static_cast<uint8_t>(i == 0 ? 0xFF : i * 3);
    write(positions / ("position-" + std::to_string(i)), position, behaviours[i % 6]);
  }
  // Host scripts of the reference target (see sc5ref::scriptFromBytes): plain;
  // reads of 7 with a pause after every cell resumed in a fresh block; the
  // step back's two seeks failing; seeks past the end refused with a range;
  // reads of 511 with the fifth read failing.
  const Bytes scripts[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0},
      {0, 5, 3, 0, 0, 0, 0, 0, 0, 0, 0}, {8, 0, 0, 0, 0, 0, 1, 1, 2, 0, 0},
      {3, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  const std::vector<sc5ref::CorpusFile> differential = sc5ref::corpusFiles();
  int seeds = 0;
  for (size_t i = 0; i < differential.size(); ++i) {
    write(references / ("plain-" + std::to_string(i)), scripts[0], differential[i].bytes);
    write(references / ("scripted-" + std::to_string(i)), scripts[1 + i % 4],
          differential[i].bytes);
    seeds += 2;
  }
  // Declared-full grids of a few thousand rows, read over a few columns
  // (the event budget stops a read of them all): the walk's runs of empty
  // cells across rows, with pauses and short reads.
  const Bytes narrow[] = {
      {0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0},
      {0, 0, 0, 0, 0, 0, 1, 254, 2, 0x0B, 0},
      {2, 0, 0, 0, 0, 0, 1, 3, 0, 0x11, 0},
  };
  const std::vector<std::vector<Record>> tall = {
      {row(2999), cellAt(255, labelBody("far"))},
      {row(500), cellAt(3, numberBody(1)), nextCell(numberBody(2)), row(1500),
       nextCell(labelBody("a")), cellAt(254, numberBody(3)), row(2999), cellAt(0, numberBody(4)),
       cellAt(255, numberBody(5))},
  };
  for (size_t i = 0; i < tall.size(); ++i)
    for (size_t k = 0; k < std::size(narrow); ++k) {
      write(references / ("tall-" + std::to_string(i) + "-" + std::to_string(k)), narrow[k],
            singleSheet(tall[i], 3000, 256));
      ++seeds;
    }
  std::printf("corpus: %d files, 8 positions, %d differential seeds\n", n, seeds);
  return 0;
}
