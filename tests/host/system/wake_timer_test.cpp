// Tests of the wake timer: its descriptor is readable from its moment on,
// on the clock HostClock counts, and arming it again takes an expiry away.
#include "host/system/wake_timer.h"

#include <gtest/gtest.h>
#include <poll.h>

#include "host/system/clock.h"

namespace {

constexpr uint64_t kHourNs = 3600ULL * 1'000'000'000;

bool readable(const host::WakeTimer& timer) {
  pollfd ready{timer.fd(), POLLIN, 0};
  return ::poll(&ready, 1, 0) == 1;
}

TEST(WakeTimer, IsReadableFromItsMomentOnTheHostClock) {
  host::HostClock clock;
  host::WakeTimer timer;
  ASSERT_TRUE(timer.arm_at(clock.now_ns() + kHourNs));
  EXPECT_FALSE(readable(timer));
  const uint64_t passed = clock.now_ns() - 1;
  ASSERT_TRUE(timer.arm_at(passed));
  EXPECT_TRUE(readable(timer));
  EXPECT_TRUE(readable(timer)) << "stays readable until armed again";
  ASSERT_TRUE(timer.arm_at(passed));
  EXPECT_TRUE(readable(timer)) << "the same moment again keeps it";
  ASSERT_TRUE(timer.arm_at(clock.now_ns() + kHourNs));
  EXPECT_FALSE(readable(timer)) << "arming again takes the expiry away";
}

// The clock's origin is a moment that has passed; zero would disarm.
TEST(WakeTimer, TheOriginIsInThePast) {
  host::WakeTimer timer;
  ASSERT_TRUE(timer.arm_at(0));
  EXPECT_TRUE(readable(timer));
}

}  // namespace
