// zip_sample: writes a zip file through the workbook's zip writer, for the
// tests that have real readers check its records: an entry deflated whole,
// one written in pieces, and, with --zeros N, an entry of N zero bytes in
// pieces of 1 MiB (past 4 GiB its sizes need ZIP64 records).  --limit N
// writes ZIP64 records for every size or offset past N, as a file past
// 4 GiB has them.  OUT - is standard output, which cannot seek.
//
//   zip_sample [--limit N] [--zeros N] OUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "deflate_pieces.h"
#include "output.h"
#include "zip_writer.h"

int main(int argc, char** argv) {
  uint64_t limit = 0xFFFFFFFE, zeros = 0;
  int at = 1;
  for (; at + 1 < argc && argv[at][0] == '-' && argv[at][1] == '-'; at += 2) {
    const uint64_t value = std::strtoull(argv[at + 1], nullptr, 10);
    if (std::strcmp(argv[at], "--limit") == 0) limit = value;
    if (std::strcmp(argv[at], "--zeros") == 0) zeros = value;
  }
  if (at + 1 != argc) {
    std::fprintf(stderr, "usage: zip_sample [--limit N] [--zeros N] OUT\n");
    return 2;
  }
  std::string error;
  const std::string path = argv[at];
  auto output =
      path == "-" ? sc5convert::Output::standardOutput() : sc5convert::Output::file(path, error);
  if (!output) {
    std::fprintf(stderr, "zip_sample: %s\n", error.c_str());
    return 1;
  }
  sc5convert::ZipWriter zip(*output, !output->direct(), limit);
  const auto compression = sc5convert::Compression::Fast;

  std::string text;
  for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + "\n";
  zip.addEntry("whole.txt", text, compression);

  zip.beginEntry("pieces.txt");
  sc5convert::DeflatedStream stream;
  std::string deflated;
  for (size_t start = 0; start < text.size(); start += 1000) {
    const std::string_view piece = std::string_view(text).substr(start, 1000);
    deflated.clear();
    uint32_t crc = 0;
    sc5convert::deflatePiece(piece, compression, deflated, crc);
    zip.write(deflated);
    stream.add(crc, piece.size(), deflated.size());
  }
  zip.endEntry(stream);

  if (zeros > 0) {
    // Every whole piece is the same bytes, deflated once.
    constexpr size_t kPiece = 1 << 20;
    const std::string block(kPiece, '\0');
    std::string whole;
    uint32_t wholeCrc = 0;
    sc5convert::deflatePiece(block, compression, whole, wholeCrc);
    zip.beginEntry("zeros.bin");
    stream = {};
    for (uint64_t left = zeros; left > 0;) {
      const size_t size = left < kPiece ? static_cast<size_t>(left) : kPiece;
      if (size == kPiece) {
        zip.write(whole);
        stream.add(wholeCrc, size, whole.size());
      } else {
        deflated.clear();
        uint32_t crc = 0;
        sc5convert::deflatePiece(std::string_view(block).substr(0, size), compression, deflated,
                                 crc);
        zip.write(deflated);
        stream.add(crc, size, deflated.size());
      }
      left -= size;
    }
    zip.endEntry(stream);
  }
  zip.finish();
  if (!output->commit(error)) {
    std::fprintf(stderr, "zip_sample: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
