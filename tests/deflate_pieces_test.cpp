// Pieces deflated on their own and written one after another, with the
// final block, inflate to the bytes they were made of, and their CRCs
// combine to the CRC of the whole: for both settings, stored pieces among
// them, and pieces that do not compress.
#include "deflate_pieces.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

using sc5convert::Compression;

// Bytes like a sheet's rows, or bytes that do not compress.
std::string sample(size_t size, bool random, uint32_t seed) {
  // The standard fixes the output of mt19937 for a given seed, so a failing piece comes out the
  // same on every run.
  std::mt19937 generator(seed);
  std::string out;
  while (out.size() < size) {
    if (random) {
      out += static_cast<char>(generator());
    } else {
      out += "<c r=\"B" + std::to_string(generator() % 32768) + "\" s=\"3\"><v>" +
             std::to_string(generator() % 100000) + "." + std::to_string(generator() % 100) +
             "</v></c>";
    }
  }
  // The rows are appended whole and overshoot, so the cut gives exactly `size` bytes, often ending
  // in mid-cell; size 0 gives an empty string.
  out.resize(size);
  return out;
}

// The raw deflate stream inflated; fails the test where it is not one
// whole stream ending exactly at its end.
std::string inflated(const std::string& stream) {
  z_stream z{};
  // Negative window bits mean raw deflate with a 32 KB window: no zlib header is expected and no
  // checksum is verified, so the callers compare bytes and CRCs themselves.
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  int result = Z_OK;
  // A stream without a final block cannot loop forever: once the input is used up and nothing more
  // comes out, inflate returns Z_BUF_ERROR, and the check for Z_STREAM_END fails.
  while (result == Z_OK) {
    char buffer[1 << 16];
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the final block";
  inflateEnd(&z);
  return out;
}

TEST(deflate_pieces, pieces_in_order_are_one_stream_of_their_bytes) {
  struct Case {
    const char* what;
    std::vector<size_t> pieces;
    bool random;
    bool stored;  // every other piece stored
  };
  // Storing starts at the second piece of a case, so 70000 and 65536 are stored in the fifth one.
  // Both exceed 65535, the most one stored deflate block can hold, and so need more than one
  // block.
  const Case cases[] = {
      {"one piece", {300000}, false, false},
      {"many small pieces", {1, 2, 3, 100, 7, 4096, 1}, false, false},
      {"an empty piece among them", {5000, 0, 5000}, false, false},
      {"pieces that do not compress", {70000, 200000, 3}, true, false},
      {"stored pieces among deflated ones", {100, 70000, 65535, 65536, 10}, false, true},
      {"stored pieces that do not compress", {131071, 1}, true, true},
  };
  for (const Compression compression : {Compression::Fast, Compression::Small}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + sc5convert::deflateMethod(compression));
      std::string whole, stream;
      sc5convert::DeflatedStream entry;
      uint32_t seed = 1;
      bool store = false;
      for (const size_t size : c.pieces) {
        const std::string piece = sample(size, c.random, seed++);
        // Both ways of writing a piece append to `stream`, so the growth from here is the piece's
        // compressed size.
        const size_t before = stream.size();
        uint32_t crc = 0;
        if (c.stored && store) {
          sc5convert::storePiece(piece, stream);
          crc = sc5convert::crc32Of(piece);
        } else {
          sc5convert::deflatePiece(piece, compression, stream, crc);
        }
        store = !store;
        EXPECT_EQ(crc,
                  static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(piece.data()),
                                                static_cast<uInt>(piece.size()))));
        entry.add(crc, piece.size(), stream.size() - before);
        whole += piece;
      }
      // The pieces leave the stream open so that others can follow; this block ends it, and
      // inflate reports Z_STREAM_END only after it.
      stream += sc5convert::kFinalBlock;
      EXPECT_EQ(inflated(stream), whole);
      EXPECT_EQ(entry.length, whole.size());
      // `entry` has counted the pieces alone, so the final block's size is added here.
      EXPECT_EQ(entry.compressed + sc5convert::kFinalBlock.size(), stream.size());
      // `entry` was given only CRCs and lengths, never the bytes, so this checks the combining,
      // including across an empty piece.
      EXPECT_EQ(entry.crc,
                static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(whole.data()),
                                              static_cast<uInt>(whole.size()))));
    }
  }
}

TEST(deflate_pieces, a_piece_is_the_same_bytes_on_any_thread_after_any_other) {
  const std::string first = sample(100000, false, 7), second = sample(50000, true, 8);
  std::string alone, after;
  uint32_t crc = 0;
  sc5convert::deflatePiece(second, Compression::Fast, alone, crc);
  sc5convert::deflatePiece(first, Compression::Fast, after, crc);
  // Without clearing, the output of `first` would stay in front of the second piece's bytes and
  // the comparison would fail.
  after.clear();
  sc5convert::deflatePiece(second, Compression::Fast, after, crc);
  EXPECT_EQ(after, alone);
}

TEST(deflate_pieces, small_is_smaller_than_fast_on_rows) {
  const std::string rows = sample(1 << 20, false, 3);
  std::string fast, small;
  uint32_t crc = 0;
  sc5convert::deflatePiece(rows, Compression::Fast, fast, crc);
  sc5convert::deflatePiece(rows, Compression::Small, small, crc);
  EXPECT_LT(small.size(), fast.size());
}

}  // namespace
