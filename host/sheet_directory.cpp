// The sheet directory: the signature, the first record a DimensionsRecord
// of 4 bytes, any records passed over up to the SheetDirectoryRecord (type
// 33), whose body is one 32-bit little-endian offset per sheet.  And the
// position record's first fields: the resume offset (32 bits), then the
// sheet index (16), in the module's own byte order.
#include "sheet_directory.h"

#include <unistd.h>

#include <cstring>

namespace sc5host {

namespace {

constexpr char kSignature[] = "SuperCalc90b";
constexpr uint8_t kDimensionsRecord = 2;
constexpr uint8_t kSheetDirectoryRecord = 33;
constexpr uint8_t kRowRecord = 17;
constexpr uint8_t kSheetEndRecord = 37;

// Bytes of the input at `offset`; false past its end or on a failed read.
bool readAt(const InputFile& input, uint64_t offset, void* out, size_t size) {
  if (offset + size > input.size) return false;
  if (input.inMemory) {
    std::memcpy(out, input.bytes.data() + offset, size);
    return true;
  }
  auto* at = static_cast<uint8_t*>(out);
  while (size > 0) {
    const ssize_t n = pread(input.fd, at, size, static_cast<off_t>(input.origin + offset));
    if (n <= 0) return false;
    at += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A record header at `offset`: type and body length (one byte below 0x80,
// else two bytes, big-endian with the top bit as the marker).
bool readHeader(const InputFile& input, uint64_t& offset, uint8_t& type, uint32_t& length) {
  uint8_t bytes[3];
  if (!readAt(input, offset, bytes, 2)) return false;
  type = bytes[0];
  if (bytes[1] < 0x80) {
    length = bytes[1];
    offset += 2;
    return true;
  }
  if (!readAt(input, offset + 2, bytes + 2, 1)) return false;
  length = (uint32_t{bytes[1]} - 0x80) << 8 | bytes[2];
  offset += 3;
  return true;
}

}  // namespace

std::vector<uint32_t> sheetOffsets(const InputFile& input) {
  char signature[12];
  if (!readAt(input, 0, signature, sizeof signature) ||
      std::memcmp(signature, kSignature, sizeof signature) != 0)
    return {};
  uint64_t offset = sizeof signature;
  uint8_t type = 0;
  uint32_t length = 0;
  if (!readHeader(input, offset, type, length) || type != kDimensionsRecord || length != 4)
    return {};
  offset += length;
  for (;;) {
    if (!readHeader(input, offset, type, length)) return {};
    if (type == kSheetDirectoryRecord) break;
    offset += length;
  }
  if (length == 0 || length % 4 != 0 || length > 1020) return {};
  std::vector<uint8_t> body(length);
  if (!readAt(input, offset, body.data(), length)) return {};
  std::vector<uint32_t> offsets;
  for (uint32_t i = 0; i < length; i += 4)
    offsets.push_back(uint32_t{body[i]} | uint32_t{body[i + 1]} << 8 | uint32_t{body[i + 2]} << 16 |
                      uint32_t{body[i + 3]} << 24);
  return offsets;
}

namespace {

uint16_t lastIndex(uint8_t low, uint8_t high) {
  const auto count = static_cast<uint16_t>(low | high << 8);
  return static_cast<int16_t>(count) > 0 ? static_cast<uint16_t>(count - 1) : count;
}

bool readDimensions(const InputFile& input, uint64_t offset, DeclaredSize& size) {
  uint8_t body[4];
  if (!readAt(input, offset, body, sizeof body)) return false;
  size.lastRow = lastIndex(body[0], body[1]);
  size.lastColumn = lastIndex(body[2], body[3]);
  return true;
}

}  // namespace

std::vector<DeclaredSize> declaredSizes(const InputFile& input) {
  const std::vector<uint32_t> offsets = sheetOffsets(input);
  if (offsets.empty()) return {};
  DeclaredSize file;
  uint64_t at = 12;  // past the signature: the file's DimensionsRecord
  uint8_t type = 0;
  uint32_t length = 0;
  if (!readHeader(input, at, type, length) || !readDimensions(input, at, file)) return {};
  std::vector<DeclaredSize> sizes;
  for (const uint32_t offset : offsets) {
    DeclaredSize size = file;
    uint64_t record = offset;
    while (readHeader(input, record, type, length) && type != kRowRecord &&
           type != kSheetEndRecord) {
      if (type == kDimensionsRecord && length == 4) readDimensions(input, record, size);
      record += length;
    }
    sizes.push_back(size);
  }
  return sizes;
}

Reader::Place sheetStart(const Reader::Place& opened, int sheet, uint32_t offset) {
  Reader::Place place = opened;
  const auto resume = static_cast<int32_t>(offset);
  const auto index = static_cast<int16_t>(sheet);
  std::memcpy(place.record, &resume, sizeof resume);
  std::memcpy(place.record + 4, &index, sizeof index);
  place.sheet = sheet;
  place.finished = false;
  place.inSheet = false;
  return place;
}

bool startsWhereEnded(const Reader::Place& start, const Reader::Place& ended) {
  // The resume offset and the walk's sheet, row and column agree, and the
  // reader did not stop at the last sheet.  The other fields are set anew
  // by the sheet's layout and its first row.
  return !ended.finished && ended.sheet == start.sheet &&
         std::memcmp(start.record, ended.record, 10) == 0 &&
         std::memcmp(start.record + 16, ended.record + 16, 2) == 0;
}

}  // namespace sc5host
