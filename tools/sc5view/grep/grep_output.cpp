// Writing grep's lines in file order from several threads.
#include "grep_output.h"

namespace sc5view {

GrepOutput::GrepOutput(size_t files, bool unordered, size_t ahead, std::FILE* out)
    : held_(files), done_(files, false), unordered_(unordered), ahead_(ahead), out_(out) {}

void GrepOutput::put(const std::string& text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out_) != text.size()) ok_ = false;
}

void GrepOutput::begin(size_t file) {
  if (unordered_) return;
  std::unique_lock lock(mutex_);
  // With first_ at 2 and ahead_ at 4, files 2 to 5 may begin; file 6 waits for file 2 to end.
  turn_.wait(lock, [&] { return file < first_ + ahead_; });
}

void GrepOutput::write(size_t file, std::string& text) {
  std::unique_lock lock(mutex_);
  if (!unordered_ && file != first_) {
    if (held_[file].size() + text.size() <= kHeld) {
      held_[file] += text;
      text.clear();
      return;
    }
    turn_.wait(lock, [&] { return file == first_; });
  }
  // What was held comes earlier in the file, so it goes out before the new text.
  put(held_[file]);
  std::string().swap(held_[file]);
  put(text);
  text.clear();
}

void GrepOutput::end(size_t file, std::string& text) {
  std::unique_lock lock(mutex_);
  if (unordered_) {
    put(text);
    text.clear();
    return;
  }
  held_[file] += text;
  text.clear();
  done_[file] = true;
  // If files 1 and 2 are done when file 0 ends, all three are written and first_ becomes 3.
  while (first_ < done_.size() && done_[first_]) {
    put(held_[first_]);
    std::string().swap(held_[first_]);
    ++first_;
  }
  // Threads wait here for different files, so waking just one might wake the wrong one.
  turn_.notify_all();
}

}  // namespace sc5view
