// A timer on the host's monotonic clock (the one HostClock counts) that
// wakes a poll at an exact moment. poll's own timeout may run late by a
// thousandth of its length (five times that for a niced process), up to
// 100 ms: the kernel's slack for long sleeps. A door that waits a minute
// for the DOS clock's next minute would see it tens of milliseconds late.
// A timerfd has no such slack.
#pragma once

#include <cstdint>
#include <optional>

#include "host/system/fd.h"

namespace host {

class WakeTimer {
 public:
  // Arms the timer for `monotonic_ns`: from then on its descriptor is
  // readable, until it is armed for another moment. False when there is
  // no timer.
  bool arm_at(uint64_t monotonic_ns);
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;  // made at the first arming
  // The moment armed last: a wait that wakes several times before it (a
  // burst of output, keys) keeps it without a system call each time.
  std::optional<uint64_t> armed_ns_;
};

}  // namespace host
