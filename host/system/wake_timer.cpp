/*
 * Arms a timerfd, made at first use, at absolute CLOCK_MONOTONIC moments.
 */
#include "host/system/wake_timer.h"

#include <sys/timerfd.h>

namespace host {

bool WakeTimer::arm_at(uint64_t monotonic_ns) {
  if (!fd_.valid()) fd_.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  if (!fd_.valid()) return false;
  // A failed settime leaves armed_ns_ as it was, so the next call tries again.
  if (monotonic_ns == armed_ns_) return true;
  itimerspec at{};
  // 1'500'000'000 ns gives 1 s and 500'000'000 ns.
  at.it_value.tv_sec = static_cast<time_t>(monotonic_ns / 1'000'000'000);
  at.it_value.tv_nsec = static_cast<long>(monotonic_ns % 1'000'000'000);
  if (at.it_value.tv_sec == 0 && at.it_value.tv_nsec == 0) at.it_value.tv_nsec = 1;  // 0 disarms
  if (::timerfd_settime(fd_.get(), TFD_TIMER_ABSTIME, &at, nullptr) != 0) return false;
  armed_ns_ = monotonic_ns;
  return true;
}

}  // namespace host
