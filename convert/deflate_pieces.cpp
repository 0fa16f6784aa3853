// Pieces deflated with ISA-L or zlib, each thread with compressors of its
// own, reset for every piece so that a piece's bytes depend on it alone.
// ISA-L is linked in (SC5_HAVE_ISAL), or looked up in libisal at run time
// (SC5_ISAL_AT_RUN_TIME, for a build that must run where it is missing:
// zlib deflates there instead).
#include "deflate_pieces.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#if SC5_HAVE_ISAL || SC5_ISAL_AT_RUN_TIME
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif
#if SC5_ISAL_AT_RUN_TIME
#include <dlfcn.h>
#endif

namespace sc5convert {

namespace {

#if SC5_HAVE_ISAL
// Turns byte pieces into raw deflate blocks, compressed or stored, and takes their CRC-32.
// deflatePiece checksums its input, then picks a compressor: ISA-L for the fast setting when
// haveIsal() says so, else zlib at the setting's level. Compressors are made on first use and
// belong to the calling thread, so no lock is taken and the scratch buffer is shared by that
// thread's compressors. The isal wrappers give linked and looked-up functions the same names, and
// may be called only after haveIsal() has returned true. Output is appended, so earlier contents
// of the caller's string stay.
constexpr bool haveIsal() { return true; }
void isalInit(isal_zstream* s) { isal_deflate_init(s); }
void isalReset(isal_zstream* s) { isal_deflate_reset(s); }
void isalDeflate(isal_zstream* s) { isal_deflate(s); }
uint32_t isalCrc(uint32_t crc, const unsigned char* data, size_t size) {
  return crc32_gzip_refl(crc, data, size);
}
#elif SC5_ISAL_AT_RUN_TIME
// ISA-L's functions, looked up once; none where libisal cannot be loaded.
struct IsalFunctions {
  // decltype takes the signatures from the headers without referring to the symbols, so linking
  // does not need libisal.
  decltype(&isal_deflate_init) init = nullptr;
  decltype(&isal_deflate_reset) reset = nullptr;
  decltype(&isal_deflate) deflate = nullptr;
  decltype(&crc32_gzip_refl) crc = nullptr;
};

const IsalFunctions& isalFunctions() {
  // A function-local static is initialized once even when several threads arrive together. The
  // library handle is never closed, which keeps the pointers valid.
  static const IsalFunctions functions = [] {
    IsalFunctions found;
    void* library = dlopen("libisal.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return found;
    found.init =
        reinterpret_cast<decltype(&isal_deflate_init)>(dlsym(library, "isal_deflate_init"));
    found.reset =
        reinterpret_cast<decltype(&isal_deflate_reset)>(dlsym(library, "isal_deflate_reset"));
    found.deflate = reinterpret_cast<decltype(&isal_deflate)>(dlsym(library, "isal_deflate"));
    found.crc = reinterpret_cast<decltype(&crc32_gzip_refl)>(dlsym(library, "crc32_gzip_refl"));
    // All four or none: a library lacking one function counts as absent, which lets haveIsal()
    // test a single pointer.
    if (found.init == nullptr || found.reset == nullptr || found.deflate == nullptr ||
        found.crc == nullptr)
      return IsalFunctions{};
    return found;
  }();
  return functions;
}

bool haveIsal() { return isalFunctions().deflate != nullptr; }
void isalInit(isal_zstream* s) { isalFunctions().init(s); }
void isalReset(isal_zstream* s) { isalFunctions().reset(s); }
void isalDeflate(isal_zstream* s) { isalFunctions().deflate(s); }
uint32_t isalCrc(uint32_t crc, const unsigned char* data, size_t size) {
  return isalFunctions().crc(crc, data, size);
}
#else
constexpr bool haveIsal() { return false; }
#endif

// Indexed by the enum's value: Fast is 0 and gets level 1, Small is 1 and gets level 6. Reordering
// Compression would swap them.
constexpr int kZlibLevel[] = {1, 6};  // by Compression

// A raw deflate stream (no zlib wrapper) at one level, made once a thread.
class ZlibCompressor {
 public:
  explicit ZlibCompressor(int level) {
    // Negative window bits ask zlib for raw deflate, here with a 32 KiB window. If this throws,
    // the destructor does not run, so deflateEnd is not called on a stream that was never set up.
    if (deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::bad_alloc();
  }
  ~ZlibCompressor() { deflateEnd(&stream_); }
  // zlib's internal state points back to its z_stream, and a copy would also end the same state
  // twice.
  ZlibCompressor(const ZlibCompressor&) = delete;
  ZlibCompressor& operator=(const ZlibCompressor&) = delete;

  void deflate(std::string_view in, std::string& out, std::vector<uint8_t>& scratch) {
    // Resetting drops the window of the previous piece, so no match can reach back into bytes that
    // may end up elsewhere in the stream.
    deflateReset(&stream_);
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    // avail_in is an unsigned int, so a piece's size has to fit in one.
    stream_.avail_in = static_cast<uInt>(in.size());
    // The buffer grows to the largest piece met and is never shrunk, so later pieces reuse it.
    scratch.resize(
        std::max(scratch.size(), deflateBound(&stream_, static_cast<uLong>(in.size())) + 16));
    for (;;) {
      // Input position carries over between rounds; only the output side is rewound. A round that
      // fills the buffer is followed by another.
      stream_.next_out = scratch.data();
      stream_.avail_out = static_cast<uInt>(scratch.size());
      ::deflate(&stream_, Z_SYNC_FLUSH);
      out.append(reinterpret_cast<const char*>(scratch.data()), scratch.size() - stream_.avail_out);
      // Room left over: every byte is in and flushed.
      if (stream_.avail_out != 0) break;
    }
  }

 private:
  z_stream stream_{};
};

#if SC5_HAVE_ISAL || SC5_ISAL_AT_RUN_TIME
class IsalCompressor {
 public:
  IsalCompressor()
      : stream_(std::make_unique<isal_zstream>()),
        level_(std::make_unique<uint8_t[]>(ISAL_DEF_LVL1_DEFAULT)) {
    isalInit(stream_.get());
    stream_->level = 1;
    // The stream holds a bare pointer to level_, which therefore has to live as long as the
    // stream.
    stream_->level_buf = level_.get();
    stream_->level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    // With a sync flush and no end of stream, the blocks are left non-final and more pieces can
    // follow. These settings are made once; deflate relies on isalReset leaving them in place.
    stream_->flush = SYNC_FLUSH;
    stream_->end_of_stream = 0;
    stream_->gzip_flag = IGZIP_DEFLATE;
  }

  void deflate(std::string_view in, std::string& out, std::vector<uint8_t>& scratch) {
    isal_zstream& s = *stream_;
    isalReset(&s);
    s.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(in.data()));
    s.avail_in = static_cast<uint32_t>(in.size());
    // Stored blocks, the worst case, add 5 bytes to every 64 KiB.
    scratch.resize(std::max(scratch.size(), in.size() + in.size() / 1024 + 64));
    // For 65536 bytes in, the buffer holds at least 65536 + 64 + 64 = 65664, so one round normally
    // leaves room and ends the loop.
    for (;;) {
      s.next_out = scratch.data();
      s.avail_out = static_cast<uint32_t>(scratch.size());
      isalDeflate(&s);
      out.append(reinterpret_cast<const char*>(scratch.data()), scratch.size() - s.avail_out);
      if (s.avail_out != 0) break;
    }
  }

 private:
  std::unique_ptr<isal_zstream> stream_;  // large: kept off the stack
  std::unique_ptr<uint8_t[]> level_;
};
#endif

struct Compressors {
  std::vector<uint8_t> scratch;  // deflated bytes, before they are appended
  std::unique_ptr<ZlibCompressor> zlib[2];
#if SC5_HAVE_ISAL || SC5_ISAL_AT_RUN_TIME
  std::unique_ptr<IsalCompressor> isal;
#endif
};

thread_local Compressors compressors;

}  // namespace

void deflatePiece(std::string_view in, Compression compression, std::string& out, uint32_t& crc) {
  crc = crc32Of(in);
#if SC5_HAVE_ISAL || SC5_ISAL_AT_RUN_TIME
  if (compression == Compression::Fast && haveIsal()) {
    if (!compressors.isal) compressors.isal = std::make_unique<IsalCompressor>();
    compressors.isal->deflate(in, out, compressors.scratch);
    return;
  }
#endif
  // Small comes here even where ISA-L is present; Fast does when it is not.
  const auto setting = static_cast<size_t>(compression);
  auto& zlib = compressors.zlib[setting];
  if (!zlib) zlib = std::make_unique<ZlibCompressor>(kZlibLevel[setting]);
  zlib->deflate(in, out, compressors.scratch);
}

// Cuts `in` into blocks of at most 65535 bytes: 70000 bytes become blocks of 65535 and 4465, 70010
// bytes with headers. The loop tests at its end, so an empty `in` still gives one header of length
// 0. The stream must be byte-aligned where the piece starts, as the header's first byte assumes.
void storePiece(std::string_view in, std::string& out) {
  constexpr size_t kMostStored = 0xFFFF;
  size_t at = 0;
  do {
    const size_t size = std::min(kMostStored, in.size() - at);
    const auto length = static_cast<uint16_t>(size);
    // Deflate stores the length and its complement, low byte first: 4465 is 0x1171, written 71 11
    // 8E EE. The cast trims the int that ~ yields to 16 bits.
    const auto inverse = static_cast<uint16_t>(~length);
    // Not final, stored; the rest of the header byte pads to the boundary.
    const char header[kStoredHeader] = {
        0, static_cast<char>(length & 0xFF), static_cast<char>(length >> 8),
        static_cast<char>(inverse & 0xFF), static_cast<char>(inverse >> 8)};
    out.append(header, kStoredHeader);
    out.append(in.substr(at, size));
    at += size;
  } while (at < in.size());
}

// Each part continues from the CRC of the parts before it; no bytes give 0. ISA-L's function and
// zlib's compute the same CRC, so either may serve.
uint32_t crc32Of(std::string_view bytes) {
  uint32_t crc = 0;
  // Parts a 32-bit length holds.
  constexpr size_t kPart = size_t{1} << 30;
  for (size_t at = 0; at < bytes.size(); at += kPart) {
    const size_t size = std::min(kPart, bytes.size() - at);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data() + at);
#if SC5_HAVE_ISAL || SC5_ISAL_AT_RUN_TIME
    if (haveIsal()) {
      crc = isalCrc(crc, data, size);
      continue;
    }
#endif
    crc = static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
  }
  return crc;
}

uint32_t crc32Combine(uint32_t first, uint32_t second, uint64_t secondLength) {
  return static_cast<uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondLength)));
}

// Has to mirror the choice deflatePiece makes, or the reported method would differ from the one
// used.
const char* deflateMethod(Compression compression) {
  if (compression == Compression::Fast && haveIsal()) return "ISA-L level 1";
  return compression == Compression::Fast ? "zlib level 1" : "zlib level 6";
}

}  // namespace sc5convert
