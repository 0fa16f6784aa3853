// The committing thread and its short queue.
#include "committer.h"

namespace sc5view {

Committer::Committer(Complain complain)
    : complain_(std::move(complain)), thread_([this] { run(); }) {}

Committer::~Committer() {
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
    changed_.notify_all();
  }
  thread_.join();
}

void Committer::hand(std::vector<OpenedOutput> outputs) {
  std::unique_lock hold(lock_);
  changed_.wait(hold, [&] { return waiting_.size() < kWaiting; });
  waiting_.push_back(std::move(outputs));
  changed_.notify_all();
}

bool Committer::finish() {
  std::unique_lock hold(lock_);
  changed_.wait(hold, [&] { return waiting_.empty() && !busy_; });
  return !failed_;
}

void Committer::run() {
  for (;;) {
    std::vector<OpenedOutput> outputs;
    {
      std::unique_lock hold(lock_);
      changed_.wait(hold, [&] { return !waiting_.empty() || stopping_; });
      if (waiting_.empty()) return;
      outputs = std::move(waiting_.front());
      waiting_.pop_front();
      busy_ = true;
      changed_.notify_all();
    }
    if (!commitOutputs(outputs, complain_)) failed_ = true;
    outputs.clear();  // abandons what was not put in place
    std::lock_guard hold(lock_);
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace sc5view
