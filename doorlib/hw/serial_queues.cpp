// The driver's two rings: RQUEUE for what the caller sends, tqueue for what
// goes to the caller, and the main line's side of both.
#include "doorlib/internal.h"

uint8_t RQUEUE[kRqueueSize];
uint8_t tqueue[kTqueueSize];
uint16_t rq_in, rq_out, rq_count;
uint16_t tq_in, tq_out, tq_count;
uint8_t tq_flow_pending;

namespace {
constexpr uint16_t kTqueueLimit = kTqueueSize - 1;  // the last slot is for flow control
constexpr uint16_t kXonLevel = 32;

// Busy-waits for the transmit holding register (and FIFO) to empty: a
// character time, or 15 with the FIFO.
void wait_thr_empty() {
  while (!(pc::inportb(com_base + uart::kLsr) & uart::kLsrThrEmpty)) {
  }
}

// Leaving queue_string early forgets a Ctrl-K: the caller's string is gone.
void leave_queue_string() {
  output_abort = 0;
}
}  // namespace

// A session that must end stops waiting for a line that takes nothing: the
// modem not ready (the caller has stopped reading, or the carrier is gone)
// or the output held by the caller's Ctrl-S. A caller who still reads gets
// the rest, the exit message among it.
bool ending_on_a_stalled_line(bool ready) {
  return DUMP_USER == 1 && (!ready || tx_held);
}

// Appends a byte and starts the transmitter if it is idle: enabling the
// transmitter-empty interrupt while THR is empty interrupts at once.
void tx_put(uint8_t byte) {
  if (tq_count >= kTqueueLimit) {
    ++tx_refused;
    return;
  }
  {
    InterruptsOff off;
    tqueue[tq_in] = byte;
    tq_in = (tq_in + 1) & kTqueueMask;
    ++tq_count;
  }
  if (!(pc::inportb(com_base + uart::kIer) & 0x02)) {
    ier_shadow = kIerTransmitting;
    pc::outportb(com_base + uart::kIer, 0x07);
  }
}

// A flow-control byte goes in front of everything queued. An opposite one
// that is still waiting there, not yet sent, is replaced instead: XON must
// never overtake the XOFF it answers. With all 4096 slots taken the newest
// queued byte gives way, so the count never runs ahead of the bytes.
//
// An idle transmitter (tx_busy 0) may still have up to 15 bytes of its last
// burst in the FIFO, and no transmitter-empty interrupt comes until they are
// gone; the burst sent from here waits for them, or it would overrun the
// FIFO and lose what it writes.
void send_priority(uint8_t byte) {
  if (tq_flow_pending && tq_count > 0) {
    tqueue[tq_out] = byte;
    return;
  }
  if (tq_count >= kTqueueSize) {
    tq_in = (tq_in - 1) & kTqueueMask;
    --tq_count;
  }
  tq_out = (tq_out - 1) & kTqueueMask;
  tqueue[tq_out] = byte;
  ++tq_count;
  tq_flow_pending = 1;
  if (tx_busy == 0) {
    tx_busy = 1;
    wait_thr_empty();
    tx_service();
    wait_thr_empty();
    tx_busy = 0;
  }
}

int tx_room() {
  if (port_active == 0) return 0;
  if (tq_count >= kTqueueLimit) return 0;
  return kTqueueLimit - tq_count;
}

int tqueue_len() {
  return tq_count;
}

// -1 (all bits set) when empty, never 0.
int r_count() {
  InterruptsOff off;
  return rq_count == 0 ? -1 : rq_count;
}

void flush_tqueue() {
  InterruptsOff off;
  tq_count = tq_in = tq_out = 0;
  tq_flow_pending = 0;
  output_abort = 1;
  tx_busy = 0;
}

// Emptying the queue also ends an XOFF sent for it; otherwise every later
// byte would be thrown away and XON never sent.
void flush_RQUEUE() {
  InterruptsOff off;
  rq_count = rq_in = rq_out = 0;
  if (rx_xoff_sent) {
    rx_xoff_sent = 0;
    send_priority(kXon);
  }
}

// The next byte from the caller, or 0 when there is none (a received NUL also
// reads 0: r_count tells the two apart).
int rx_get() {
  uint16_t count;
  {
    InterruptsOff off;
    count = rq_count;
  }
  if (count == 0) return 0;
  const uint8_t byte = RQUEUE[rq_out];
  rq_out = (rq_out + 1) & kRqueueMask;
  {
    InterruptsOff off;
    --rq_count;
    if (rx_xoff_sent && rq_count <= kXonLevel) {
      rx_xoff_sent = 0;
      send_priority(kXon);
    }
  }
  return byte;
}

void queue_char(int ch) {
  if (local == 1 || port_active == 0) return;
  if (tx_room() == 0) return;  // the character is lost
  tx_put(static_cast<uint8_t>(ch));
}

// Queues a string, waiting for room. It gives up when the caller is gone or
// idle too long, or when the session must end and the line takes nothing: a
// caller who has stopped reading would otherwise hold an end request off
// until the inactivity clock ran out. A Ctrl-K while it waits ends the wait
// too.
void queue_string(const char* text) {
  if (local == 1 || port_active == 0) return;
  if (tx_room() == 0) {
    for (;;) {
      if (keyboard_timeout) return leave_queue_string();
      if (DUMP_USER == 1 && ending_on_a_stalled_line(modem_ready())) return leave_queue_string();
      if (!(tx_busy || tx_held)) break;
      pc::idle();
    }
  }
  for (const char* p = text; *p;) {
    tx_put(static_cast<uint8_t>(*p));
    if (tx_refused == 0) {
      ++p;
      continue;
    }
    if (output_abort) return leave_queue_string();
    bool waited = false;
    for (;;) {
      if (keyboard_timeout) return leave_queue_string();
      const bool ready = modem_ready();
      if (carrier_lost || ending_on_a_stalled_line(ready)) return leave_queue_string();
      if (!(tx_busy && output_abort == 0)) break;
      pc::idle();
      waited = true;
    }
    // The transmitter is stopped (CTS or XOFF): wait for it to move on.
    if (!waited && tx_room() == 0) pc::idle();
    tx_refused = 0;
  }
}
