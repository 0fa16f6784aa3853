// A file described as data, for catalogues and scripts: its size, hash,
// format and sheets, and for each sheet its declared size, the size its
// cells reach and its cells counted by kind.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "encoding.h"
#include "reader.h"
#include "value_kind.h"

namespace sc5host {

struct SheetDescription {
  int index = 0;  // 0-based
  // As the layout declares them (0-based indices); `declared` false when
  // the file holds no directory to read them by.
  bool declared = false;
  uint16_t declaredLastRow = 0;
  uint16_t declaredLastColumn = 0;
  // Rows and columns up to the last holding a cell (0 when none does).
  int32_t rows = 0;
  int32_t columns = 0;
  std::array<int64_t, kValueKinds> cells{};  // stored cells by ValueKind
  int64_t storedCells = 0;
  int32_t dateBase = 0;
};

struct FileDescription {
  uint64_t size = 0;
  std::string sha256;  // empty when the file could not be read again
  std::vector<SheetDescription> sheets;
  int cutSheet = -1;  // the sheet inside which the file is cut short; -1 when whole
};

// Reads every sheet of `reader`, opened and before its first sheet, and
// describes the file.
FileDescription describeFile(Reader& reader);

}  // namespace sc5host
