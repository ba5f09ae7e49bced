// The timer tick: the carrier watch and the inactivity clock that warns, then
// drops, a caller who types nothing.
#include "doorlib/hw/hw.h"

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
constexpr int kBell = 0x07;

// Samples DCD every nine ticks; the tenth sample without it in the session
// ends the session. Without a UART (a remote session on no known port)
// there is no carrier to watch.
bool carrier_watch_ends_session() {
  if (local == 1 || port_active == 0) return false;
  if (--cd_countdown != 0) return false;
  cd_countdown = kTicksBetweenSamples;
  if (pc::inportb(com_base + kUartMsr) & kMsrDcd) return false;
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

void reset_idle() {
  InterruptsOff off;
  idle_seconds = 0;
  idle_minutes = 0;
}
