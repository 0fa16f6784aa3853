// A zip entry deflated in pieces: each piece of the entry's bytes is
// compressed on its own, on whichever thread holds it, into raw deflate
// blocks that end in a sync flush (an empty stored block, which leaves the
// stream byte-aligned and open), so that the pieces written one after
// another and then kFinalBlock are one deflate stream.  Each piece's CRC-32
// is taken with it; the entry's is combined from them in order.  ISA-L
// deflates the fast setting where the build has it, zlib otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sc5convert {

// How hard a workbook is compressed: fast (ISA-L, else zlib, at level 1)
// or small (zlib at level 6).
enum class Compression : uint8_t { Fast, Small };

// Appends `in` deflated to `out`, as one piece of a stream; its CRC-32 in
// `crc`.  Each thread keeps its own compressor, made at its first piece.
void deflatePiece(std::string_view in, Compression compression, std::string& out, uint32_t& crc);

// Appends `in` as one piece of stored (not compressed) blocks, each of
// kStoredHeader bytes and then up to 65535 of `in`, so that its bytes can be
// found, and replaced by as many others, in the stream.
void storePiece(std::string_view in, std::string& out);
inline constexpr size_t kStoredHeader = 5;

// Ends a stream of pieces: a final block (fixed codes) holding nothing.
inline constexpr std::string_view kFinalBlock("\x03\x00", 2);

uint32_t crc32Of(std::string_view bytes);
// The CRC-32 of bytes whose first part has `first` and whose second part,
// `secondLength` bytes long, has `second`.
uint32_t crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength);

// The library and level a setting deflates with, as "ISA-L level 1".
const char* deflateMethod(Compression compression);

// An entry's deflated stream as its pieces are written in order.
struct DeflatedStream {
  uint32_t crc = 0;
  uint64_t length = 0;      // bytes before deflating
  uint64_t compressed = 0;  // bytes written, the final block included once ended

  void add(uint32_t pieceCrc, uint64_t pieceLength, uint64_t pieceCompressed) {
    crc = crc32Combine(crc, pieceCrc, pieceLength);
    length += pieceLength;
    compressed += pieceCompressed;
  }
};

}  // namespace sc5convert
