// Where a conversion writes: standard output, or a file written under a
// temporary name beside its final one and renamed only once complete, so
// that an interrupted conversion never leaves a partial file under the
// final name.
#pragma once

#include <cstdio>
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

  void write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream_); }
  void put(char c) { std::fputc(c, stream_); }
  std::FILE* stream() { return stream_; }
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
  Output() = default;
  std::FILE* stream_ = nullptr;
  std::string path_;
  std::string temporary_;
  bool isStandardOutput_ = false;
  bool done_ = false;
};

}  // namespace sc5view
