// Ends a test's process when the test hangs, so a call that should never
// wait but does fails its test instead of holding the whole run. A thread,
// not an alarm: the door's signal trap ignores SIGALRM.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace testing_support {

class HangGuard {
 public:
  explicit HangGuard(std::chrono::seconds limit = std::chrono::seconds(10))
      : thread_([this, limit] {
          std::unique_lock lock(mutex_);
          if (!done_changed_.wait_for(lock, limit, [this] { return done_; })) {
            std::fputs("hang guard: the test hung\n", stderr);
            std::_Exit(4);
          }
        }) {}
  ~HangGuard() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_one();
    thread_.join();
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace testing_support
