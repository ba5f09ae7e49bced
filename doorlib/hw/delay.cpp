// Delays in milliseconds and seconds of the machine's clock. The waiting is
// done by the BIOS wait service, with the processor halted, so a waiting door
// uses no CPU; the first call from the main line still calibrates, as a busy
// loop once did.
#include "doorlib/internal.h"

uint16_t delay_loops;

namespace {

constexpr uint32_t kMaxCalibrationPasses = 65535;
constexpr unsigned kMillisecondsPerTick = 55;

uint8_t tick_byte() {
  return pc::peekb(0x40, 0x6C);
}

// INT 15h function 86h: CX:DX microseconds.
void bios_wait(uint32_t milliseconds) {
  const uint32_t micros = milliseconds * 1000;
  pc::Registers regs;
  regs.ax = 0x8600;
  regs.cx = static_cast<uint16_t>(micros >> 16);
  regs.dx = static_cast<uint16_t>(micros);
  pc::int86(0x15, regs);
}

}  // namespace

uint32_t bios_tick_count() {
  uint32_t ticks = 0;
  for (int i = 0; i < 4; ++i) {
    ticks |= static_cast<uint32_t>(pc::peekb(0x40, static_cast<uint16_t>(0x6C + i))) << (8 * i);
  }
  return ticks;
}

// Counts the passes of a waiting loop over one whole tick; delay_loops is
// passes per millisecond, at least 1, so that a nonzero value shows that
// the calibration has been made.
void calibrate_delay() {
  const uint8_t start = tick_byte();
  while (tick_byte() == start) pc::idle();
  const uint8_t edge = tick_byte();
  uint32_t passes = 0;
  while (tick_byte() == edge && passes < kMaxCalibrationPasses) {
    ++passes;
    pc::idle();
  }
  delay_loops = static_cast<uint16_t>(passes / kMillisecondsPerTick);
  if (delay_loops == 0) delay_loops = 1;
}

// The calibration watches the tick count, which stands still while the
// timer's own work runs: a bell rung from the tick (timer_hold set) waits
// uncalibrated, and the first call from the main line calibrates.
unsigned delay(uint16_t milliseconds) {
  uint32_t remaining = milliseconds;
  if (delay_loops == 0 && timer_hold == 0) {
    const uint32_t before = bios_tick_count();
    calibrate_delay();
    const uint32_t spent = (bios_tick_count() - before) * kMillisecondsPerTick;
    if (remaining <= spent) return delay_loops;
    remaining -= spent;
  }
  if (remaining > 0) bios_wait(remaining);
  return delay_loops;
}

// Zero seconds waits 10 ms; the product is taken in 16 bits, as it was.
void ck_wait(int seconds) {
  const auto milliseconds = static_cast<uint16_t>(seconds * 1000);
  delay(milliseconds == 0 ? 10 : milliseconds);
}
