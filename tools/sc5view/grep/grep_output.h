// grep's output from the threads that search files side by side: in file
// order (a file's lines held until the files before it are written, at
// most kHeld bytes a file and kAhead files ahead of the first unfinished
// one, so that memory stays flat), or with --unordered as each comes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace sc5view {

class GrepOutput {
 public:
  GrepOutput(size_t files, bool unordered, size_t ahead, std::FILE* out);
  // Waits until file `file` may be begun: it is no more than `ahead` files
  // past the first unfinished one.
  void begin(size_t file);
  // Hands on `text` (whole lines) of file `file`, and clears it; waits for
  // the file's turn when it holds kHeld bytes already.
  void write(size_t file, std::string& text);
  // The file's last lines; the files after it that are finished follow.
  void end(size_t file, std::string& text);
  // False once a write to the output failed.
  bool ok() const { return ok_; }

  static constexpr size_t kHeld = 256 * 1024;

 private:
  void put(const std::string& text);
  std::mutex mutex_;
  std::condition_variable turn_;
  std::vector<std::string> held_;
  std::vector<bool> done_;
  size_t first_ = 0;  // the first file not yet written whole
  bool unordered_;
  size_t ahead_;
  std::FILE* out_;
  bool ok_ = true;
};

}  // namespace sc5view
