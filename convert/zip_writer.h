// A zip file written front to back through an Output: each entry's local
// header, its deflated bytes, and at the end the central directory.  On an
// output that can seek (a file) an entry's CRC and sizes are written into
// its local header once the entry ends; where nothing can seek (standard
// output, a pipe, a FIFO) a data descriptor follows the entry's bytes.
// ZIP64 records are written only where an entry's sizes or offset, or the
// directory's, pass what 32 bits hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "deflate_pieces.h"
#include "output.h"

namespace sc5convert {

class ZipWriter {
 public:
  // `limit`: the largest size or offset written without ZIP64 (below the
  // 32-bit maximum only for tests of the ZIP64 records on small files).
  ZipWriter(Output& output, bool seekable, uint64_t limit = 0xFFFFFFFE);

  // A whole entry, deflated here in one piece.  `stamped`: its local header
  // carries an extended timestamp (see localHeader).
  void addEntry(std::string_view name, std::string_view bytes, Compression compression,
                bool stamped = false);
  // A whole entry stored as it is (not compressed), its sizes and CRC in
  // its local header whatever the output.
  void addStoredEntry(std::string_view name, std::string_view bytes);

  // An entry whose deflated pieces come one after another: its header, the
  // pieces (each counted by the caller's stream), and its end, which
  // writes the final block.  On an output that cannot seek its sizes are
  // unknown at its header, which therefore announces ZIP64 (a ZIP64 extra
  // field with zero sizes): the entry may pass 4 GiB, and a reader that
  // reads the stream in order then knows its descriptor holds 64-bit sizes.
  void beginEntry(std::string_view name);
  void write(std::string_view deflated);
  void endEntry(DeflatedStream stream);

  // Where the next byte goes, and bytes written there before replaced (on
  // an output that can seek).
  bool seekable() const { return seekable_; }
  uint64_t position() const { return written_; }
  void overwrite(uint64_t at, std::string_view bytes) { output_.overwrite(at, bytes); }

  // The central directory and its end; the output is then complete.
  void finish();

 private:
  struct Entry {
    std::string name;
    uint64_t offset = 0;  // of the local header
    uint16_t flags = 0;
    bool stamped = false;    // an extended timestamp in the local header
    bool announced = false;  // ZIP64 announced in the local header, sizes unknown
    uint16_t method = 8;     // deflated; 0: stored
    DeflatedStream stream;
  };
  bool needsZip64(const Entry& entry) const;
  void put(std::string_view bytes);
  void localHeader(const Entry& entry);

  Output& output_;
  bool seekable_;
  uint64_t limit_;
  uint64_t written_ = 0;
  std::vector<Entry> entries_;
  std::string piece_;  // reused by addEntry
};

}  // namespace sc5convert
