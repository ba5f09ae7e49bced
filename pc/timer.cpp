#include "pc/timer.h"

namespace pc {

namespace {
constexpr uint64_t kNsPerSecond = 1'000'000'000;
// The tick's length in seconds, kDivisor / kInputHz, in lowest terms.
constexpr uint64_t kTickNumerator = Timer::kDivisor / 2;
constexpr uint64_t kTickDenominator = Timer::kInputHz / 2;
}  // namespace

// Whole seconds first, then the rest of a second, so that no product
// outgrows 64 bits for as long as the machine could run.
uint64_t Timer::tick_time_ns(uint64_t k) const {
  const uint64_t scaled = k * kTickNumerator;
  const uint64_t seconds = scaled / kTickDenominator;
  const uint64_t rest = scaled % kTickDenominator;
  return origin_ns_ + seconds * kNsPerSecond +
         (rest * kNsPerSecond + kTickDenominator - 1) / kTickDenominator;
}

uint64_t Timer::take_due_slow(uint64_t now_ns) {
  if (now_ns < origin_ns_) return 0;
  const uint64_t elapsed = now_ns - origin_ns_;
  const uint64_t seconds = elapsed / kNsPerSecond;
  const uint64_t ns = elapsed % kNsPerSecond;
  // elapsed * kInputHz / (kDivisor * kNsPerSecond), the whole seconds'
  // ticks split into whole ticks and a remainder.
  const uint64_t second_ticks = seconds * kInputHz;
  const uint64_t total =
      second_ticks / kDivisor +
      ((second_ticks % kDivisor) * kNsPerSecond + ns * kInputHz) / (kDivisor * kNsPerSecond);
  const uint64_t due = total - ticks_taken_;
  ticks_taken_ = total;
  next_due_ns_ = tick_time_ns(ticks_taken_ + 1);
  return due;
}

}  // namespace pc
