// Where a conversion writes: standard output, or a file written under a
// temporary name beside its final one and renamed only once complete, so
// that an interrupted conversion never leaves a partial file under the
// final name.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace sc5view {

class Output {
 public:
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  static std::unique_ptr<Output> standardOutput();
  // Reserves a temporary file beside `path`; null with `error` set.
  static std::unique_ptr<Output> file(const std::string& path, std::string& error);

  // Buffered: the writers' many small pieces reach the stream in large blocks.
  void write(std::string_view text) {
    if (used_ + text.size() > kBufferSize) flush();
    if (text.size() > kBufferSize) {
      std::fwrite(text.data(), 1, text.size(), stream_);
      return;
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void put(char c) {
    if (used_ == kBufferSize) flush();
    buffer_[used_++] = c;
  }
  // The temporary path, for writers that write the file themselves; the
  // stream is then closed first with closeStream.
  const std::string& temporaryPath() const { return temporary_; }
  void closeStream();
  const std::string& path() const { return path_; }

  // Flushes, closes and renames into place; false with `error` set.
  bool commit(std::string& error);
  // Removes the temporary file (also done by the destructor unless committed).
  void abandon();

 private:
  static constexpr size_t kBufferSize = 1 << 16;
  Output() = default;
  void flush();
  std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kBufferSize);
  size_t used_ = 0;
  std::FILE* stream_ = nullptr;
  std::string path_;
  std::string temporary_;
  bool isStandardOutput_ = false;
  bool done_ = false;
};

}  // namespace sc5view
