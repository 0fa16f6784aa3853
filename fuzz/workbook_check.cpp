// The zip read from its end: the directory's end record, each directory
// record, each local header; zlib inflates, expat parses.
#include "workbook_check.h"

#include <expat.h>
#include <zlib.h>

#include <cstdint>

namespace {

// workbookFault starts at the end record, walks the central directory, and for each entry follows
// the offset to the local header, inflates the data and parses the result as XML. Faults travel as
// strings, empty meaning none, and the first one found ends the walk. The little-endian readers
// check no bounds, so callers must first make sure the bytes exist.
uint32_t readU16(std::string_view bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
}
uint32_t readU32(std::string_view bytes, size_t at) {
  return readU16(bytes, at) | readU16(bytes, at + 2) << 16;
}

constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;

// The raw deflate stream at the start of `bytes` inflated, or a fault.
std::string inflated(std::string_view bytes, std::string& out) {
  z_stream z{};
  // Negative window bits select raw deflate, as zip entries hold it, without zlib's header and
  // trailer.
  if (inflateInit2(&z, -15) != Z_OK) return "inflateInit2 failed";
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  int result = Z_OK;
  // All input is supplied at once, so a truncated stream ends the loop with Z_BUF_ERROR when
  // inflate can make no more progress.
  while (result == Z_OK) {
    char buffer[1 << 14];
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  const size_t used = bytes.size() - z.avail_in;
  inflateEnd(&z);
  if (result != Z_STREAM_END) return "the entry's deflate stream does not end";
  // A 100-byte entry whose stream ends after 90 leaves avail_in at 10 and is refused here.
  if (used != bytes.size()) return "bytes after the entry's deflate stream";
  return "";
}

std::string parseFault(const std::string& xml) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  // The final 1 marks the end of the document, so unclosed elements and empty text are errors too.
  const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  std::string fault;
  if (!ok)
    fault = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
            std::to_string(XML_GetCurrentLineNumber(parser));
  XML_ParserFree(parser);
  return fault;
}

}  // namespace

std::string workbookFault(std::string_view zip) {
  // The size test comes first, or the subtraction would wrap. The record is looked for only in the
  // last 22 bytes, so a zip with a trailing comment is refused.
  if (zip.size() < kEndSize || readU32(zip, zip.size() - kEndSize) != 0x06054b50)
    return "no end of the central directory";
  const size_t end = zip.size() - kEndSize;
  const uint32_t entries = readU16(zip, end + 10);
  const uint32_t directorySize = readU32(zip, end + 12);
  size_t at = readU32(zip, end + 16);
  // In a 1000-byte zip the end record is at 978, so a 200-byte directory must start at 778.
  if (at + directorySize != end) return "the directory does not end where its end record is";
  for (uint32_t i = 0; i < entries; ++i) {
    if (at + kCentralSize > end || readU32(zip, at) != 0x02014b50) return "a directory record";
    const uint32_t crc = readU32(zip, at + 16);
    const uint32_t compressed = readU32(zip, at + 20);
    const uint32_t length = readU32(zip, at + 24);
    const uint32_t nameLength = readU16(zip, at + 28);
    const uint32_t extra = readU16(zip, at + 30) + readU16(zip, at + 32);
    const uint32_t local = readU32(zip, at + 42);
    if (at + kCentralSize + nameLength + extra > end) return "a directory record's name";
    const std::string_view name = zip.substr(at + kCentralSize, nameLength);
    at += kCentralSize + nameLength + extra;
    const std::string entry(name);
    // All ones means that the real size is in a ZIP64 extra field, which is not read here.
    if (compressed == 0xFFFFFFFF || length == 0xFFFFFFFF) return entry + ": ZIP64 sizes";
    // The bounds test must stay first, since substr throws when its start is past the end.
    if (local + kLocalSize > zip.size() || readU32(zip, local) != 0x04034b50 ||
        zip.substr(local + kLocalSize, readU16(zip, local + 26)) != name)
      return entry + ": no local header with its name";
    // The local header's own lengths are used, because its extra field may differ from the
    // directory's.
    const size_t data = local + kLocalSize + readU16(zip, local + 26) + readU16(zip, local + 28);
    if (data + compressed > zip.size()) return entry + ": its bytes pass the file's end";
    std::string xml;
    if (std::string fault = inflated(zip.substr(data, compressed), xml); !fault.empty())
      return entry + ": " + fault;
    if (xml.size() != length) return entry + ": not the length the directory gives";
    if (static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(xml.data()),
                                    static_cast<uInt>(xml.size()))) != crc)
      return entry + ": not the CRC the directory gives";
    if (std::string fault = parseFault(xml); !fault.empty()) return entry + ": " + fault;
  }
  return "";
}
