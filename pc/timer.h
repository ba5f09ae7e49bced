// The 8253 channel 0 as the BIOS programs it: IRQ 0 at 1193182/65536 Hz.
#pragma once

#include <cstdint>

namespace pc {

class Timer {
 public:
  static constexpr uint64_t kInputHz = 1193182;
  static constexpr uint64_t kDivisor = 65536;
  // BIOS ticks in a day: the count at 0040:006C rolls over here.
  static constexpr uint32_t kTicksPerDay = 0x1800B0;

  explicit Timer(uint64_t origin_ns) : origin_ns_(origin_ns) {}

  // Ticks that have fallen due up to `now_ns` and were not taken before.
  uint64_t take_due(uint64_t now_ns) {
    if (now_ns < next_due_ns_) return 0;  // the usual case, without a division
    return take_due_slow(now_ns);
  }
  // When the next tick falls due.
  uint64_t next_tick_ns() const { return tick_time_ns(ticks_taken_ + 1); }
  // When the tick `later` ticks after the next one falls due.
  uint64_t tick_after_next_ns(uint64_t later) const {
    return tick_time_ns(ticks_taken_ + 1 + later);
  }

  // Nanoseconds from the origin to tick `k`, rounded up.
  uint64_t tick_time_ns(uint64_t k) const;

 private:
  uint64_t take_due_slow(uint64_t now_ns);

  uint64_t origin_ns_;
  uint64_t ticks_taken_ = 0;
  uint64_t next_due_ns_ = 0;  // when the next tick falls due
};

}  // namespace pc
