// Opening and closing the serial port, and modem control: DTR, the carrier
// test, unqueued writes for modem commands, the forced off-hook.
#include "doorlib/internal.h"

uint16_t com_base;
uint8_t com_vector;
uint8_t com_irq_mask;
int16_t port_override;
uint8_t port_active;
uint8_t ier_shadow;
int16_t fifo_present;
int16_t tx_busy;
uint8_t tx_held;
uint8_t rx_xoff_sent;
uint16_t tx_refused;
int16_t output_abort;

namespace {

struct StandardPort {
  uint16_t base;
  uint8_t vector;
  uint8_t irq_mask;
};

constexpr StandardPort kStandardPorts[4] = {
    {0x3F8, 0x0C, 0x10}, {0x2F8, 0x0B, 0x08}, {0x3E8, 0x0C, 0x10}, {0x2E8, 0x0B, 0x08}};

// A caller holding output with XOFF, or a modem with CTS stuck off, must not
// keep the node: the drain at close gives up after this long without the
// queue getting any shorter.
constexpr uint32_t kDrainStallTicks = 182;  // about ten seconds

// wait_tx_empty: five rounds of polls, a tick's worth each.
constexpr int kTxWaitRounds = 5;
constexpr int kTxPollsPerRound = 11;
constexpr uint16_t kTxPollGapMs = 5;

uint8_t saved_lcr;
uint8_t saved_mcr;
uint8_t saved_pic_mask;
pc::InterruptHandler saved_com_vector;

void set_up_uart() {
  saved_com_vector = get_vector(com_vector);
  set_vector(com_vector, com_isr);
  saved_lcr = pc::inportb(com_base + uart::kLcr);
  saved_mcr = pc::inportb(com_base + uart::kMcr);
  saved_pic_mask = pc::inportb(pc::Pic::kMaskPort);
  pc::outportb(com_base + uart::kIer, 0x00);
  pc::inportb(com_base + uart::kData);
  pc::inportb(com_base + uart::kMsr);
  pc::inportb(com_base + uart::kLsr);
  pc::outportb(com_base + uart::kFcr, kFifoOn);
  fifo_present = (pc::inportb(com_base + uart::kIir) & 0x80) ? 1 : 0;
  ier_shadow = kIerIdle;
  pc::outportb(com_base + uart::kIer, kIerIdle);
  pc::outportb(com_base + uart::kMcr, kMcrOnLine);
  pc::outportb(pc::Pic::kMaskPort,
               pc::inportb(pc::Pic::kMaskPort) & static_cast<uint8_t>(~com_irq_mask));
  pc::outportb(pc::Pic::kCommandPort, pc::Pic::kNonSpecificEoi);
}

// Waits for the queue and the UART to empty, for as long as the carrier is
// there (without it nothing more is sent), unless the queue stops moving or
// the session must end and the line takes nothing.
void drain_output() {
  uint32_t last_progress = bios_tick_count();
  int last_length = tqueue_len();
  while ((tx_busy || tqueue_len() > 0) && !carrier_lost && check_cd()) {
    if (DUMP_USER == 1 && ending_on_a_stalled_line(modem_ready())) return;
    if (tqueue_len() != last_length) {
      last_length = tqueue_len();
      last_progress = bios_tick_count();
    }
    if (bios_tick_count() - last_progress > kDrainStallTicks) return;
    pc::idle();
  }
  if (carrier_lost) return;
  const uint32_t start = bios_tick_count();
  while (!(pc::inportb(com_base + uart::kLsr) & uart::kLsrThrEmpty)) {
    if (bios_tick_count() - start > kDrainStallTicks) return;
    pc::idle();
  }
}

void restore_uart() {
  pc::disable();
  pc::outportb(com_base + uart::kIer, 0x00);
  pc::inportb(com_base + uart::kData);
  pc::outportb(com_base + uart::kLcr, saved_lcr);
  pc::outportb(com_base + uart::kMcr, carrier_lost ? (saved_mcr & 0x09) : saved_mcr);
  if (fifo_present) {
    pc::outportb(com_base + uart::kFcr, 0x01);
    pc::outportb(com_base + uart::kFcr, 0x00);
  }
  const uint8_t mask = pc::inportb(pc::Pic::kMaskPort);
  pc::outportb(pc::Pic::kMaskPort,
               static_cast<uint8_t>((mask & ~com_irq_mask) | (saved_pic_mask & com_irq_mask)));
  set_vector(com_vector, saved_com_vector);
}

}  // namespace

void select_port(int port_number) {
  if (!port_override) {
    if (port_number < 1 || port_number > 4) return;
    const StandardPort& standard = kStandardPorts[port_number - 1];
    com_base = standard.base;
    com_vector = standard.vector;
    com_irq_mask = standard.irq_mask;
  }
  raise_dtr();
  if (check_cd()) {
    port_active = 1;
  } else {
    DUMP_USER = 1;
    carrier_lost = 1;
    port_active = 0;
    lower_dtr();
  }
}

void open_comm(int port_number) {
  port_active = 0;
  if (local != 1) {
    select_port(port_number);
    if (port_active) set_up_uart();
  }
  rx_xoff_sent = 0;
  tx_held = 0;
  tx_refused = 0;
  output_abort = 0;
  install_hooks();
}

void close_comm() {
  if (local == 0 && port_active) {
    drain_output();
    restore_uart();
  }
  restore_hooks();
  pc::enable();
}

// DTR, RTS and OUT2 off; without OUT2 the UART cannot interrupt.
void lower_dtr() {
  pc::outportb(com_base + uart::kMcr, pc::inportb(com_base + uart::kMcr) & 0xF4);
}

void raise_dtr() {
  pc::outportb(com_base + uart::kMcr, pc::inportb(com_base + uart::kMcr) | kMcrOnLine);
}

int check_cd() {
  const uint8_t msr = pc::inportb(com_base + uart::kMsr);
  return (msr & uart::kMsrDcd) ? msr : 0;
}

void uart_out(int byte) {
  pc::outportb(com_base + uart::kData, static_cast<uint8_t>(byte));
}

// Polls for an empty transmitter. The polls come in five rounds of a tick's
// worth of machine time each (a poll every few milliseconds, waiting in the
// BIOS between them); after the fourth round it pauses a second, after the
// fifth another second, and gives up: about 2.3 s in all. The rounds are
// measured in machine time rather than in halts, since a halt may sleep
// through several ticks when the machine is idle.
int wait_tx_empty() {
  for (int round = 1; round <= kTxWaitRounds; ++round) {
    for (int poll = 0; poll < kTxPollsPerRound; ++poll) {
      if (pc::inportb(com_base + uart::kLsr) & uart::kLsrThrEmpty) return 0;
      if (keyboard_timeout) return 0;
      delay(kTxPollGapMs);
    }
    if (round >= kTxWaitRounds - 1) ck_wait(1);
  }
  return 1;
}

// Straight to the transmit register, past the queue and the flow control.
int transmit_modem(const char* text) {
  for (const char* p = text;; ++p) {
    if (wait_tx_empty()) return 1;
    if (*p == '\0') return 0;
    if (keyboard_timeout) return 0;
    uart_out(static_cast<uint8_t>(*p));
  }
}

// The modem drops the call while DTR is low; ATH1 then takes it off hook so
// that nobody calls in before the BBS resets it. A line without a modem
// (DSR off: a socket or a pipe) has nothing to act on, and it costs no time.
void force_offhook() {
  if (!port_active) return;
  if (!(pc::inportb(com_base + uart::kMsr) & uart::kMsrDsr)) return;
  lower_dtr();
  ck_wait(2);
  raise_dtr();
  ck_wait(1);
  transmit_modem("ATH1\r");
}

void sound_bell(int byte) {
  pc::Registers regs;
  regs.ax = static_cast<uint16_t>(0x0E00 | (byte & 0xFF));
  pc::int86(0x10, regs);
  if (local == 1) return;
  if (check_cd() == 0 || keyboard_timeout) {
    DUMP_USER = 1;
    return;
  }
  wait_tx_empty();
  uart_out(byte);
}
