// The fixed corpus of the differential test: generated files, files of
// particular shapes (headers across a window boundary, directory offsets
// past the end, long texts, the last row), corrupted copies of them, and
// for each file the host scripts it is read under.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reference/script.h"

namespace sc5ref {

struct CorpusFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<CorpusFile> corpusFiles();

// The scripts a file is read under: plain; pauses after every cell resumed
// in the same and in fresh blocks; every read size of the decoding suites;
// each read and seek of a plain reading failing in turn (by call number and
// by offset); seeks past the end refused; column ranges; and mixtures.
std::vector<Script> corpusScripts(const std::vector<uint8_t>& file);

}  // namespace sc5ref
