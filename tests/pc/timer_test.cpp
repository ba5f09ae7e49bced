// Tests of the 8253's tick times: exact to the nanosecond's rounding, however
// long the machine has run.
#include "pc/timer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr uint64_t kSecondNs = 1'000'000'000;
constexpr uint64_t kDayNs = 86'400 * kSecondNs;

struct TimerCase {
  const char* name;
  uint64_t origin_ns;
  uint64_t now_ns;
};

class TimerTicks : public ::testing::TestWithParam<TimerCase> {};

// The ticks taken by `now` are exactly those whose time has come: the last
// one at or before it, the next one after it.
TEST_P(TimerTicks, TakesExactlyTheTicksThatHaveFallenDue) {
  pc::Timer timer(GetParam().origin_ns);
  const uint64_t taken = timer.take_due(GetParam().now_ns);
  if (taken > 0) {
    EXPECT_LE(timer.tick_time_ns(taken), GetParam().now_ns);
  }
  EXPECT_GT(timer.tick_time_ns(taken + 1), GetParam().now_ns);
  EXPECT_EQ(timer.next_tick_ns(), timer.tick_time_ns(taken + 1));
  EXPECT_EQ(timer.take_due(GetParam().now_ns), 0u);
}

INSTANTIATE_TEST_SUITE_P(Moments, TimerTicks,
                         ::testing::Values(TimerCase{"AtTheOrigin", 0, 0},
                                           TimerCase{"BeforeTheFirstTick", 0, 54'925'000},
                                           TimerCase{"AtTheFirstTick", 0, 54'925'402},
                                           TimerCase{"AfterAnOrigin", 7 * kSecondNs, 8 * kSecondNs},
                                           TimerCase{"ADay", 0, kDayNs},
                                           TimerCase{"TenYears", 0, 3'652 * kDayNs},
                                           TimerCase{"ACentury", 123, 36'525 * kDayNs + 456}),
                         [](const auto& info) { return std::string(info.param.name); });

// 1193182 Hz divided by 65536: a tick every 54925401.6 ns, rounded up, and
// 1573042 whole ticks in a day.
TEST(TimerTicks, TicksAtTheTimersInputRate) {
  pc::Timer timer(0);
  EXPECT_EQ(timer.tick_time_ns(1), 54'925'402u);
  EXPECT_EQ(timer.take_due(kDayNs), 1'573'042u);
}

}  // namespace
