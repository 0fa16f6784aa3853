// The committing thread and its short queue.
#include "committer.h"

namespace sc5convert {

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

void Committer::hand(InputOutputs input) {
  std::unique_lock hold(lock_);
  changed_.wait(hold, [&] { return waiting_.size() < kWaiting; });
  waiting_.push_back(std::move(input));
  changed_.notify_all();
}

bool Committer::finish() {
  std::unique_lock hold(lock_);
  // An empty queue is not enough: the input being committed has already left waiting_, and only
  // busy_ still shows it.
  changed_.wait(hold, [&] { return waiting_.empty() && !busy_; });
  return !failed_;
}

void Committer::run() {
  for (;;) {
    InputOutputs input;
    {
      std::unique_lock hold(lock_);
      changed_.wait(hold, [&] { return !waiting_.empty() || stopping_; });
      // Stopping alone does not end the loop: with two inputs waiting, both are still committed
      // before the thread returns.
      if (waiting_.empty()) return;
      input = std::move(waiting_.front());
      waiting_.pop_front();
      busy_ = true;
      changed_.notify_all();
    }
    // Runs unlocked so that hand() can queue meanwhile, which is why failed_ is atomic.
    if (!commitOutputs(input, complain_)) failed_ = true;
    // Comes before busy_ drops, so finish() cannot return while these outputs are still held.
    input.outputs.clear();  // abandons what was not put in place
    std::lock_guard hold(lock_);
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace sc5convert
