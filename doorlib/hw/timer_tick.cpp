// The timer tick: the carrier watch and the inactivity clock that warns, then
// drops, a caller who types nothing.
#include <algorithm>

#include "doorlib/internal.h"

int16_t timer_hold;
int16_t status_refresh;
uint16_t tick_count;
uint16_t cd_countdown = 10;
uint16_t cd_misses;
uint8_t idle_seconds;
uint8_t idle_minutes;

namespace {

constexpr uint16_t kTicksPerIdleSecond = 19;
constexpr uint8_t kSecondsPerIdleMinute = 59;
constexpr uint16_t kTicksBetweenSamples = 9;
constexpr uint16_t kMissesTolerated = 9;
constexpr uint8_t kTimeoutMinutes = 5;
constexpr uint8_t kFirstBellMinute = 2;

// MSR at the last carrier sample; before the first, as if a modem had the
// carrier.
uint8_t last_sample = uart::kMsrDcd | uart::kMsrDsr;

// Samples DCD every nine ticks; the tenth sample without it in the session
// ends the session. Without a UART (a remote session on no known port)
// there is no carrier to watch.
bool carrier_watch_ends_session() {
  if (local == 1 || port_active == 0) return false;
  if (--cd_countdown != 0) return false;
  cd_countdown = kTicksBetweenSamples;
  last_sample = pc::inportb(com_base + uart::kMsr);
  if (last_sample & uart::kMsrDcd) return false;
  if (++cd_misses <= kMissesTolerated) return false;
  carrier_lost = 1;
  DUMP_USER = 1;
  return true;
}

void idle_minute_passed() {
  status_refresh = 1;
  ++idle_minutes;
  if (idle_minutes < kFirstBellMinute) return;
  if (idle_minutes == kTimeoutMinutes) {
    keyboard_timeout = 1;
    sound_bell(kBell);
    DUMP_USER = 1;
    return;
  }
  sound_bell(kBell);
}

void count_idle_tick() {
  if (tick_count < kTicksPerIdleSecond) return;
  tick_count = 0;
  if (++idle_seconds < kSecondsPerIdleMinute) return;
  idle_seconds = 0;
  idle_minute_passed();
}

}  // namespace

void timer_isr(pc::Registers& regs) {
  pc::disable();
  if (timer_hold == 1) {
    pc::enable();
    chain_timer(regs);
    return;
  }
  timer_hold = 1;
  pc::enable();
  if (carrier_lost != 1) {
    ++tick_count;
    if (!carrier_watch_ends_session()) count_idle_tick();
  }
  timer_hold = 0;
  pc::enable();
  chain_timer(regs);
}

// Ticks until this handler's work next shows: the end of the idle minute (a
// status refresh, a bell, the time-out), and the next carrier sample while
// the carrier is missing or a modem (DSR) may drop it at any time. A line
// without a modem loses its carrier only by closing, which the machine
// reports at once. A session that is ending has work at once: no loop that
// missed the flag sleeps on it.
uint32_t ticks_to_timer_work() {
  if (timer_hold == 1 || carrier_lost == 1 || DUMP_USER == 1) return 1;
  const int to_second = std::max(kTicksPerIdleSecond - tick_count, 1);
  const int seconds_left = std::max(kSecondsPerIdleMinute - 1 - idle_seconds, 0);
  uint32_t ticks = static_cast<uint32_t>(to_second + kTicksPerIdleSecond * seconds_left);
  const bool sample_counts = (last_sample & uart::kMsrDsr) || !(last_sample & uart::kMsrDcd);
  if (local != 1 && port_active != 0 && sample_counts) {
    ticks = std::min<uint32_t>(ticks, std::max<uint16_t>(cd_countdown, 1));
  }
  return ticks;
}

void idle_until_timer_work() {
  pc::idle_for_ticks(ticks_to_timer_work());
}

void reset_idle() {
  InterruptsOff off;
  idle_seconds = 0;
  idle_minutes = 0;
}
