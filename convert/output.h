// Where a conversion writes.  Standard output, a device, a FIFO or a
// descriptor already open (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is
// written directly.  A file is written under a
// short temporary name beside it (beside a symlink's target, so the link
// stays a link) and renamed into place only once complete and published,
// keeping an existing file's mode and, where the process may, its owner.
// An interrupted or failed conversion never leaves a partial file under the
// final name, and every temporary file is known to the signal cleanup.
// The first write error ends the output: later writes do nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace sc5convert {

class Output {
 public:
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  static std::unique_ptr<Output> standardOutput();
  // Writes directly to `stream`, which it closes once complete.
  static std::unique_ptr<Output> stream(std::FILE* stream, const std::string& name);
  // Opens `path` for writing as above; null with `error` set.  A
  // `temporaryTag` goes into the temporary's name: .sc5-TAG-XXXXXX.
  static std::unique_ptr<Output> file(const std::string& path, std::string& error,
                                      const std::string& temporaryTag = {});
  // True when file(path) would write directly: a name of standard output
  // or of a descriptor, or an existing device, FIFO or socket.
  static bool writesDirectly(const std::string& path);
  // Holds the bytes in memory until they are moved to another output.
  static std::unique_ptr<Output> memory();
  // Writes the bytes held so far to `to` and holds none.
  void moveTo(Output& to);

  // Buffered: the writers' many small pieces reach the stream in large blocks.
  void write(std::string_view text) {
    if (used_ + text.size() > kBufferSize) {
      flush();
      if (!buffer_) return;  // completed: nothing more is written
    }
    if (text.size() > kBufferSize) {
      writeOut(text.data(), text.size());
      return;
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  // Room for `size` bytes at the end of the buffer, for a writer that
  // makes a piece in place and then calls wrote() with its end: no copy.
  // Null when the piece is larger than the buffer, or the output is
  // complete; write() it then.
  char* room(size_t size) {
    if (used_ + size > kBufferSize) {
      flush();
      if (!buffer_ || size > kBufferSize) return nullptr;
    }
    return buffer_.get() + used_;
  }
  void wrote(const char* end) { used_ = static_cast<size_t>(end - buffer_.get()); }
  void put(char c) {
    if (used_ == kBufferSize) {
      flush();
      if (!buffer_) return;
    }
    buffer_[used_++] = c;
  }
  // Writes `bytes` over those written before at `offset`, for a writer
  // that fills in a header once what follows it is known (the workbook's
  // zip entries); a file only, not a direct output.  False when it cannot,
  // the failure then kept as a write error's.
  bool overwrite(uint64_t offset, std::string_view bytes);
  const std::string& path() const { return path_; }
  // The file a temporary is renamed over (a symlink's target), and whether
  // there is a temporary still to be put in place.
  const std::string& target() const { return target_; }
  bool awaitsPlacing() const { return !temporary_.empty() && !done_; }
  // Standard output, a device, a FIFO or a descriptor: no file of its own.
  bool direct() const { return direct_; }
  // A write failed: why, or empty.
  const std::string& failure() const { return failure_; }

  // Flushes the bytes (and closes a stream written directly), and lets
  // the buffer go, so that the many completed pages of one output cost no
  // memory; false with `error`.
  bool complete(std::string& error);
  // Syncs a completed file to its disk and closes it: the slow part of
  // committing an output, which may be left to another thread; false with
  // `error`.
  bool sync(std::string& error);
  // Puts a completed file in place under its name (syncing it first if
  // that was not done); false with `error`.
  bool publish(std::string& error);
  bool commit(std::string& error) { return complete(error) && publish(error); }
  // Removes the temporary file (also done by the destructor unless published).
  void abandon();

 private:
  static std::unique_ptr<Output> writtenDirectly(std::unique_ptr<Output> out, int fd,
                                                 std::string& error);
  static constexpr size_t kBufferSize = 1 << 16;
  // A file's bytes written before its disk is asked to take them.
  static constexpr uint64_t kWriteBehind = uint64_t{8} << 20;
  Output() = default;
  void flush();
  void closeStream();
  void writeOut(const char* bytes, size_t size);
  void startWriteback();
  std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kBufferSize);
  size_t used_ = 0;
  uint64_t unstarted_ = 0;  // a file's bytes written since its writeback began
  std::FILE* stream_ = nullptr;
  std::string held_;  // a memory output's bytes past its buffer
  bool memory_ = false;
  std::string path_;       // as given
  std::string target_;     // the file renamed over: path_, or a symlink's target
  std::string temporary_;  // empty when written directly
  std::string failure_;
  bool direct_ = false;  // standard output, a device or a FIFO
  bool completed_ = false;
  bool synced_ = false;
  bool done_ = false;
};

}  // namespace sc5convert
