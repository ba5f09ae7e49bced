// Tests of the timer tick (carrier watch, inactivity clock), the scroll
// window hooks, Ctrl-Break and the delays.
#include <gtest/gtest.h>

#include <string>

#include "tests/doorlib/hw/hw_fixture.h"

namespace {

using testing_support::RemoteSession;
using testing_support::RemoteSessionWith;

// The timer tick's tests on a remote session, at both device-poll intervals.
class TimerTick : public RemoteSession {};

constexpr double kIdleMinute = 59.0 * 19 * 65536 / 1193182;  // about 61.6 s

// Drops DCD until the carrier watch has counted one more miss.
void one_brief_drop(testing_support::TestMachine& tm) {
  const uint16_t before = cd_misses;
  tm.link().set_dcd(false);
  tm.run_until([&] { return cd_misses > before; }, 2);
  tm.link().set_dcd(true);
}

TEST_P(TimerTick, TenBriefCarrierDropsOverAnHourEndTheSession) {
  open();
  for (int drop = 1; drop <= 10; ++drop) {
    run_active(360);
    ASSERT_EQ(DUMP_USER, 0) << "ended before drop " << drop;
    one_brief_drop(tm);
  }
  EXPECT_EQ(carrier_lost, 1);
  EXPECT_EQ(DUMP_USER, 1);
}

TEST_P(TimerTick, OneDropOfThreeSecondsDoesNotEndTheSession) {
  open();
  tm.link().set_dcd(false);
  tm.run_for(3);
  tm.link().set_dcd(true);
  run_active(60);
  EXPECT_EQ(DUMP_USER, 0);
  EXPECT_EQ(carrier_lost, 0);
  EXPECT_GE(cd_misses, 5);
}

TEST_P(TimerTick, LostCarrierIsNoticedWithinFiveSeconds) {
  open();
  tm.link().hang_up();
  EXPECT_TRUE(tm.run_until([] { return DUMP_USER == 1; }, 6));
  EXPECT_EQ(carrier_lost, 1);
}

TEST_P(TimerTick, IdleCallerHearsBellsAtTwoThreeAndFourMinutesAndIsDroppedAtFive) {
  open();
  tm.run_for(2 * kIdleMinute - 1);
  EXPECT_EQ(tm.console().beeps(), 0);
  EXPECT_EQ(status_refresh, 1);  // every idle minute asks for a redraw
  tm.run_for(2);
  EXPECT_EQ(tm.console().beeps(), 1);
  tm.run_for(2 * kIdleMinute);
  EXPECT_EQ(tm.console().beeps(), 3);
  EXPECT_EQ(tm.link().output(), "\a\a\a");
  EXPECT_EQ(DUMP_USER, 0);
  tm.run_for(kIdleMinute);
  EXPECT_EQ(keyboard_timeout, 1);
  EXPECT_EQ(DUMP_USER, 1);
}

// Each kind of activity restarts the inactivity clock.
enum class Kind { kCallerByte, kLocalKey, kReset };

class Activity : public RemoteSessionWith<Kind> {};

std::string kind_name(const Kind& kind) {
  switch (kind) {
    case Kind::kCallerByte:
      return "CallersCtrlS";
    case Kind::kLocalKey:
      return "LocalKey";
    case Kind::kReset:
      break;
  }
  return "ResetIdle";
}

TEST_P(Activity, RestartsTheInactivityClock) {
  open();
  tm.run_for(4 * kIdleMinute + 1);
  ASSERT_EQ(tm.console().beeps(), 3);
  switch (extra()) {
    case Kind::kCallerByte:
      tm.link().send("\x13");  // Ctrl-S counts too
      break;
    case Kind::kLocalKey:
      tm.console().type(host::Key{'a', 0x1E});
      tm.run_until([] { return keystat() != 0; }, 1);
      break;
    case Kind::kReset:
      reset_idle();
      break;
  }
  tm.run_for(kIdleMinute + 1);
  EXPECT_EQ(DUMP_USER, 0);
  EXPECT_EQ(tm.console().beeps(), 3);
}

INSTANTIATE_TEST_SUITE_P(CallerByteLocalKeyOrReset, Activity,
                         testing_support::at_every_poll_interval(
                             ::testing::Values(Kind::kCallerByte, Kind::kLocalKey, Kind::kReset)),
                         testing_support::poll_interval_and(kind_name));

TEST_P(TimerTick, TimerHoldStopsTheCarrierWatchAndTheIdleClock) {
  open();
  timer_hold = 1;
  tm.link().hang_up();
  tm.run_for(6 * kIdleMinute);
  EXPECT_EQ(DUMP_USER, 0);
  EXPECT_EQ(tm.console().beeps(), 0);
  timer_hold = 0;
  EXPECT_TRUE(tm.run_until([] { return carrier_lost == 1; }, 6));
}

TEST_P(TimerTick, CtrlBreakEndsTheSessionAndNotTheProgram) {
  open();
  tm.console().press_ctrl_break();
  tm.run_for(0.2);
  EXPECT_EQ(DUMP_USER, 1);
  close_comm();
  tm.console().press_ctrl_break();  // the hook is gone: DOS ends the program
  EXPECT_THROW(tm.run_for(0.2), testing_support::ProgramExit);
}

TEST_P(TimerTick, CloseRestoresEveryVector) {
  open();
  EXPECT_EQ(window_bottom, 22);
  close_comm();
  pc::Registers regs;
  regs.ax = 0x0218;  // set cursor to row 24: nothing intercepts it now
  regs.dx = 0x1800;
  pc::int86(0x10, regs);
  EXPECT_EQ(tm.machine().video().screen().cursor_row, 24);
}

INSTANTIATE_TEST_SUITE_P(Devices, TimerTick, ::testing::ValuesIn(testing_support::kPollIntervals),
                         testing_support::poll_interval_case);

// A door waiting for a key sleeps through the ticks in which its timer has
// no work: on a line without a modem the whole idle minute, on a modem line
// up to each carrier sample. Its refresh and bell still come on their tick.
struct WaitCase {
  const char* name;
  bool modem;
  int most_wakes;  // a tick at a time, it would be about 2,240
};

class WaitingForAKey : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitingForAKey, SleepsThroughTheTicksWithoutWorkAndIsNeverLate) {
  testing_support::TestMachine tm;
  tm.machine().set_sleeps_through_ticks(true);
  tm.link().set_dsr(GetParam().modem);
  local = 0;
  open_comm(1);
  const double start = tm.seconds();
  double refreshed = -1;
  int wakes = 0;
  while (tm.console().beeps() == 0 && tm.seconds() - start < 200) {
    idle_until_timer_work();
    ++wakes;
    if (status_refresh && refreshed < 0) refreshed = tm.seconds();
  }
  ASSERT_GT(refreshed, 0);
  EXPECT_GE(refreshed - start, kIdleMinute - 0.06);
  EXPECT_LT(refreshed - start, kIdleMinute + 0.06);
  EXPECT_GE(tm.seconds() - start, 2 * kIdleMinute - 0.06);
  EXPECT_LT(tm.seconds() - start, 2 * kIdleMinute + 0.06);
  EXPECT_LE(wakes, GetParam().most_wakes);
}

INSTANTIATE_TEST_SUITE_P(Lines, WaitingForAKey,
                         ::testing::Values(WaitCase{"WithoutAModem", false, 12},
                                           // a sample every nine ticks
                                           WaitCase{"OnAModemLine", true, 2240 / 9 + 12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Delay, WaitsTheRequestedTimeOfTheMachineClock) {
  testing_support::TestMachine tm;
  const double start = tm.seconds();
  EXPECT_GT(delay(0), 0u);  // the first call calibrates
  const double calibrated = tm.seconds();
  EXPECT_LT(calibrated - start, 0.12);
  ck_wait(2);
  EXPECT_NEAR(tm.seconds() - calibrated, 2.0, 1e-6);
  const double before = tm.seconds();
  ck_wait(0);
  EXPECT_NEAR(tm.seconds() - before, 0.010, 1e-6);
}

// The tick count stands still during the timer's own work, so a bell rung
// from it (timer_hold set) waits without calibrating; the first delay on the
// main line calibrates.
TEST(Delay, ADelayDuringTheTimersWorkWaitsWithoutCalibrating) {
  testing_support::TestMachine tm;
  timer_hold = 1;
  const double start = tm.seconds();
  delay(5);
  EXPECT_NEAR(tm.seconds() - start, 0.005, 1e-6);
  EXPECT_EQ(delay_loops, 0);
  timer_hold = 0;
  EXPECT_GT(delay(0), 0u);
}

TEST(Delay, FirstCallTakesTheCalibrationOffTheRequest) {
  testing_support::TestMachine tm;
  const double start = tm.seconds();
  delay(1000);
  EXPECT_NEAR(tm.seconds() - start, 1.0, 0.056);
}

}  // namespace
