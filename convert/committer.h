// Committing converted inputs' outputs on a thread of its own: syncing a
// file to its disk waits on the disk, and a converting thread goes on to
// its next input meanwhile.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "opened_output.h"

namespace sc5convert {

class Committer {
 public:
  explicit Committer(Complain complain);
  // Commits everything handed over, then stops.
  ~Committer();
  Committer(const Committer&) = delete;
  Committer& operator=(const Committer&) = delete;

  // An input's completed outputs, committed as commitOutputs does; waits
  // while a few inputs are waiting already, so that open files stay few.
  void hand(InputOutputs input);
  // Waits until everything handed over is committed; true when all were.
  bool finish();

 private:
  void run();

  static constexpr size_t kWaiting = 4;
  Complain complain_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<InputOutputs> waiting_;
  bool busy_ = false;  // committing one taken from waiting_
  bool stopping_ = false;
  std::atomic<bool> failed_{false};
  std::thread thread_;  // last: starts once the rest is made
};

}  // namespace sc5convert
