// A moment a few milliseconds ahead on the host's steady clock, for waits
// that keep to one bound however many steps they take.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace host {

// A bound of 0 (a wait that must not wait, made at every idle wake) never
// reads the clock.
class Deadline {
 public:
  explicit Deadline(int timeout_ms) : now_(timeout_ms <= 0) {
    if (!now_) at_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  }

  // Milliseconds until the deadline, 0 once it has passed.
  int left_ms() const {
    if (now_) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        at_ - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(left.count(), 0));
  }

 private:
  bool now_;
  std::chrono::steady_clock::time_point at_;
};

}  // namespace host
