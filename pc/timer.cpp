#include "pc/timer.h"

namespace pc {

namespace {
constexpr unsigned __int128 kNsPerSecond = 1'000'000'000;
}

uint64_t Timer::tick_time_ns(uint64_t k) const {
  const unsigned __int128 num = static_cast<unsigned __int128>(k) * kDivisor * kNsPerSecond;
  return origin_ns_ + static_cast<uint64_t>((num + kInputHz - 1) / kInputHz);
}

uint64_t Timer::take_due_slow(uint64_t now_ns) {
  if (now_ns < origin_ns_) return 0;
  const unsigned __int128 elapsed = now_ns - origin_ns_;
  const uint64_t total = static_cast<uint64_t>(elapsed * kInputHz / (kDivisor * kNsPerSecond));
  const uint64_t due = total - ticks_taken_;
  ticks_taken_ = total;
  next_due_ns_ = tick_time_ns(ticks_taken_ + 1);
  return due;
}

}  // namespace pc
