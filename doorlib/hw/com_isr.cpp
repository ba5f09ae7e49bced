// The COM interrupt: moves bytes between the UART and the two queues, with
// XON/XOFF towards the caller and CTS/DCD towards the modem.
#include "doorlib/internal.h"

namespace {

constexpr uint16_t kXoffLevel = 48;
constexpr int kFifoBurst = 15;

void set_ier(uint8_t value) {
  ier_shadow = value;
  pc::outportb(com_base + uart::kIer, value);
}

// The transmitter waits for the modem (CTS, DCD) or for the caller's XON.
void stop_waiting() {
  set_ier(kIerWaiting);
  tx_busy = 0;
}

// Nothing left to send.
void stop_idle() {
  set_ier(kIerIdle);
  tx_busy = 0;
}

// Sends the byte at the read index; false when the queue is empty or the
// modem is not ready, after putting the transmitter in the matching state.
bool send_next() {
  if (tq_count == 0) {
    stop_idle();
    return false;
  }
  if (!modem_ready()) {
    stop_waiting();
    return false;
  }
  pc::outportb(com_base + uart::kData, tqueue[tq_out]);
  tq_out = (tq_out + 1) & kTqueueMask;
  --tq_count;
  tq_flow_pending = 0;
  return true;
}

// The transmitter-empty step of the interrupt loop.
void transmit_step(uint8_t lsr) {
  if (!(lsr & uart::kLsrThrEmpty) || ier_shadow != kIerTransmitting) {
    rx_service(lsr);
    return;
  }
  if (!(pc::inportb(com_base + uart::kMsr) & uart::kMsrCts)) {
    set_ier(kIerWaiting);
    rx_service(lsr);
    return;
  }
  tx_service();
  if (tx_held) set_ier(kIerWaiting);
  rx_service(lsr);
}

}  // namespace

// DTR, RTS and OUT2 are asserted again on every test.
int modem_ready() {
  pc::outportb(com_base + uart::kMcr, kMcrOnLine);
  const uint8_t msr = pc::inportb(com_base + uart::kMsr);
  return (msr & (uart::kMsrDcd | uart::kMsrCts)) == (uart::kMsrDcd | uart::kMsrCts);
}

void tx_service() {
  if (tx_held) {
    stop_waiting();
    return;
  }
  const int burst = fifo_present ? kFifoBurst : 1;
  for (int i = 0; i < burst; ++i) {
    if (!send_next()) return;
  }
  tx_busy = 1;
}

void rx_service(uint8_t lsr) {
  if (!(lsr & uart::kLsrDataReady)) return;
  const uint8_t byte = pc::inportb(com_base + uart::kData);
  reset_idle();
  if (byte == kCtrlK) {
    set_ier(kIerIdle);
    flush_tqueue();
    pc::enable();
    return;
  }
  if (byte == kXoff) {
    tx_held = 1;
    return;
  }
  if (tx_held == 1) {
    tx_held = 0;  // whatever the caller sends releases the hold, and is lost
    return;
  }
  if (rx_xoff_sent == 1) return;
  RQUEUE[rq_in] = byte;
  rq_in = (rq_in + 1) & kRqueueMask;
  ++rq_count;
  if (rq_count >= kXoffLevel) {
    rx_xoff_sent = 1;
    send_priority(kXoff);
  }
}

void com_isr(pc::Registers&) {
  uint8_t iir = pc::inportb(com_base + uart::kIir);
  while (!(iir & 0x01)) {
    const uint8_t lsr = pc::inportb(com_base + uart::kLsr);
    switch ((iir >> 1) & 0x03) {
      case 3:  // line status: errors are acknowledged and otherwise ignored
        if (pc::inportb(com_base + uart::kLsr) & uart::kLsrErrors)
          pc::inportb(com_base + uart::kMsr);
        break;
      case 2:  // data available, or the FIFO's character time-out
        rx_service(lsr);
        break;
      case 1:  // transmitter empty
        transmit_step(lsr);
        break;
      default:  // modem status
        if (pc::inportb(com_base + uart::kMsr) & uart::kMsrCts) {
          transmit_step(lsr);
        } else {
          set_ier(kIerWaiting);
          rx_service(lsr);
        }
        break;
    }
    pc::inportb(com_base + uart::kLsr);
    iir = pc::inportb(com_base + uart::kIir);
  }
  pc::disable();
  pc::outportb(pc::Pic::kCommandPort, pc::Pic::kNonSpecificEoi);
  if (ier_shadow == kIerWaiting && tx_held == 0) {
    const uint8_t msr = pc::inportb(com_base + uart::kMsr);
    if ((msr & (uart::kMsrCts | uart::kMsrDcd)) == (uart::kMsrCts | uart::kMsrDcd))
      ier_shadow = kIerTransmitting;
  }
  // A new edge for anything still pending, as the 8259 latches edges.
  pc::outportb(com_base + uart::kIer, 0x00);
  pc::outportb(com_base + uart::kIer, ier_shadow);
}
