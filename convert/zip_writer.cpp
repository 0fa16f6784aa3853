// The zip records, little-endian, as the format lays them out.
#include "zip_writer.h"

namespace sc5convert {

namespace {

constexpr uint32_t kLocalHeader = 0x04034b50;
constexpr uint32_t kDataDescriptor = 0x08074b50;
constexpr uint32_t kCentralHeader = 0x02014b50;
constexpr uint32_t kZip64End = 0x06064b50;
constexpr uint32_t kZip64Locator = 0x07064b50;
constexpr uint32_t kEnd = 0x06054b50;
constexpr uint16_t kZip64Extra = 0x0001;
constexpr uint16_t kTimestampExtra = 0x5455;  // extended timestamp ("UT")
constexpr uint8_t kTimestampModified = 1;     // its flags: the modification time follows
// The entries' date as seconds since 1970 (UTC), for the extended timestamp.
constexpr uint32_t kUnixTime1980 = 315532800;

constexpr uint16_t kDescriptorFlag = 1 << 3;  // CRC and sizes follow the entry's bytes
constexpr uint16_t kStored = 0;
constexpr uint16_t kVersion = 20;       // deflate
constexpr uint16_t kVersionZip64 = 45;  // ZIP64 records
// Every entry is dated 1 January 1980, 00:00 (the earliest date a zip
// entry holds), so that one input always gives the same file.
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

// Local header field offsets.
constexpr uint64_t kLocalVersionAt = 4;
constexpr uint64_t kLocalCrcAt = 14;

constexpr uint32_t kUnknown32 = 0xFFFFFFFF;  // the value is in the ZIP64 record
constexpr uint16_t kUnknown16 = 0xFFFF;

void u16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void u32(std::string& out, uint32_t v) {
  u16(out, static_cast<uint16_t>(v & 0xFFFF));
  u16(out, static_cast<uint16_t>(v >> 16));
}
void u64(std::string& out, uint64_t v) {
  u32(out, static_cast<uint32_t>(v & 0xFFFFFFFF));
  u32(out, static_cast<uint32_t>(v >> 32));
}

}  // namespace

ZipWriter::ZipWriter(Output& output, bool seekable, uint64_t limit)
    : output_(output), seekable_(seekable), limit_(limit) {}

void ZipWriter::put(std::string_view bytes) {
  output_.write(bytes);
  written_ += bytes.size();
}

bool ZipWriter::needsZip64(const Entry& entry) const {
  return entry.stream.length > limit_ || entry.stream.compressed > limit_;
}

// An entry's sizes, when known at its header, are there (in a ZIP64 record
// past the limit); an entry whose bytes are still to come has zeros, filled
// in at its end on an output that can seek.  On one that cannot, its sizes
// follow in a descriptor, and the header announces ZIP64 with a ZIP64 extra
// field whose sizes are zero, as the sizes may pass 4 GiB.
//
// An extended timestamp (the same date as the DOS fields) makes the first
// entry's header 9 bytes longer.  Readers that sniff a workbook's type look
// for the second entry from the first one's data end plus the length of a
// 19-character name; with the 11 characters of "_rels/.rels" alone they
// would start past the second header and take the third entry for the
// second.
void ZipWriter::localHeader(const Entry& entry) {
  const bool zip64 = needsZip64(entry) || entry.announced;
  std::string extra;
  if (zip64) {
    u16(extra, kZip64Extra);
    u16(extra, 16);
    u64(extra, entry.announced ? 0 : entry.stream.length);
    u64(extra, entry.announced ? 0 : entry.stream.compressed);
  }
  if (entry.stamped) {
    u16(extra, kTimestampExtra);
    u16(extra, 5);
    extra += static_cast<char>(kTimestampModified);
    u32(extra, kUnixTime1980);
  }
  std::string header;
  u32(header, kLocalHeader);
  u16(header, zip64 ? kVersionZip64 : kVersion);
  u16(header, entry.flags);
  u16(header, entry.method);
  u16(header, kDosTime);
  u16(header, kDosDate);
  u32(header, entry.stream.crc);
  u32(header, zip64 ? kUnknown32 : static_cast<uint32_t>(entry.stream.compressed));
  u32(header, zip64 ? kUnknown32 : static_cast<uint32_t>(entry.stream.length));
  u16(header, static_cast<uint16_t>(entry.name.size()));
  u16(header, static_cast<uint16_t>(extra.size()));
  header += entry.name;
  header += extra;
  put(header);
}

void ZipWriter::addEntry(std::string_view name, std::string_view bytes, Compression compression,
                         bool stamped) {
  piece_.clear();
  uint32_t crc = 0;
  deflatePiece(bytes, compression, piece_, crc);
  piece_ += kFinalBlock;
  Entry& entry = entries_.emplace_back();
  entry.name = name;
  entry.offset = written_;
  entry.stream = {crc, bytes.size(), piece_.size()};
  entry.stamped = stamped;
  localHeader(entry);
  put(piece_);
}

void ZipWriter::addStoredEntry(std::string_view name, std::string_view bytes) {
  Entry& entry = entries_.emplace_back();
  entry.name = name;
  entry.offset = written_;
  entry.method = kStored;
  entry.stream = {crc32Of(bytes), bytes.size(), bytes.size()};
  localHeader(entry);
  put(bytes);
}

void ZipWriter::beginEntry(std::string_view name) {
  Entry& entry = entries_.emplace_back();
  entry.name = name;
  entry.offset = written_;
  entry.flags = seekable_ ? 0 : kDescriptorFlag;
  entry.announced = !seekable_;
  localHeader(entry);
}

void ZipWriter::write(std::string_view deflated) { put(deflated); }

void ZipWriter::endEntry(DeflatedStream stream) {
  put(kFinalBlock);
  stream.compressed += kFinalBlock.size();
  Entry& entry = entries_.back();
  entry.stream = stream;
  const bool zip64 = needsZip64(entry);
  if (seekable_ && !zip64) {
    std::string known;
    u32(known, stream.crc);
    u32(known, static_cast<uint32_t>(stream.compressed));
    u32(known, static_cast<uint32_t>(stream.length));
    output_.overwrite(entry.offset + kLocalCrcAt, known);
    return;
  }
  if (seekable_) {
    // Sizes a 32-bit header field cannot hold: the header becomes one whose
    // sizes follow in a descriptor (its fields stay zero).
    entry.flags |= kDescriptorFlag;
    std::string changed;
    u16(changed, kVersionZip64);
    u16(changed, entry.flags);
    output_.overwrite(entry.offset + kLocalVersionAt, changed);
  }
  std::string descriptor;
  u32(descriptor, kDataDescriptor);
  u32(descriptor, stream.crc);
  if (zip64 || entry.announced) {
    u64(descriptor, stream.compressed);
    u64(descriptor, stream.length);
  } else {
    u32(descriptor, static_cast<uint32_t>(stream.compressed));
    u32(descriptor, static_cast<uint32_t>(stream.length));
  }
  put(descriptor);
}

void ZipWriter::finish() {
  const uint64_t directoryAt = written_;
  std::string record;
  for (const Entry& entry : entries_) {
    const bool bigLength = entry.stream.length > limit_;
    const bool bigCompressed = entry.stream.compressed > limit_;
    const bool bigOffset = entry.offset > limit_;
    std::string extra;
    if (bigLength || bigCompressed || bigOffset) {
      std::string values;
      if (bigLength) u64(values, entry.stream.length);
      if (bigCompressed) u64(values, entry.stream.compressed);
      if (bigOffset) u64(values, entry.offset);
      u16(extra, kZip64Extra);
      u16(extra, static_cast<uint16_t>(values.size()));
      extra += values;
    }
    record.clear();
    u32(record, kCentralHeader);
    u16(record, kVersionZip64);  // made by: MS-DOS attributes, this version of the format
    u16(record, extra.empty() ? kVersion : kVersionZip64);
    u16(record, entry.flags);
    u16(record, entry.method);
    u16(record, kDosTime);
    u16(record, kDosDate);
    u32(record, entry.stream.crc);
    u32(record, bigCompressed ? kUnknown32 : static_cast<uint32_t>(entry.stream.compressed));
    u32(record, bigLength ? kUnknown32 : static_cast<uint32_t>(entry.stream.length));
    u16(record, static_cast<uint16_t>(entry.name.size()));
    u16(record, static_cast<uint16_t>(extra.size()));
    u16(record, 0);  // comment
    u16(record, 0);  // disk
    u16(record, 0);  // internal attributes
    u32(record, 0);  // external attributes
    u32(record, bigOffset ? kUnknown32 : static_cast<uint32_t>(entry.offset));
    record += entry.name;
    record += extra;
    put(record);
  }
  const uint64_t directorySize = written_ - directoryAt;
  const uint64_t count = entries_.size();
  const bool manyEntries = count >= kUnknown16;
  const bool bigSize = directorySize > limit_;
  const bool bigOffset = directoryAt > limit_;
  record.clear();
  if (manyEntries || bigSize || bigOffset) {
    const uint64_t endAt = written_;
    u32(record, kZip64End);
    u64(record, 44);  // the record's size past this field
    u16(record, kVersionZip64);
    u16(record, kVersionZip64);
    u32(record, 0);  // this disk
    u32(record, 0);  // the directory's disk
    u64(record, count);
    u64(record, count);
    u64(record, directorySize);
    u64(record, directoryAt);
    u32(record, kZip64Locator);
    u32(record, 0);
    u64(record, endAt);
    u32(record, 1);  // disks
  }
  u32(record, kEnd);
  u16(record, 0);
  u16(record, 0);
  u16(record, manyEntries ? kUnknown16 : static_cast<uint16_t>(count));
  u16(record, manyEntries ? kUnknown16 : static_cast<uint16_t>(count));
  u32(record, bigSize ? kUnknown32 : static_cast<uint32_t>(directorySize));
  u32(record, bigOffset ? kUnknown32 : static_cast<uint32_t>(directoryAt));
  u16(record, 0);  // comment
  put(record);
}

}  // namespace sc5convert
