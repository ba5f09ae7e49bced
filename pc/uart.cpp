#include "pc/uart.h"

#include <utility>

namespace pc {

using namespace uart;

namespace {
constexpr int kTriggerLevels[4] = {1, 4, 8, 14};

uint8_t status_bits(const host::ModemStatus& s) {
  return static_cast<uint8_t>((s.cts ? kMsrCts : 0) | (s.dsr ? kMsrDsr : 0) | (s.ri ? kMsrRi : 0) |
                              (s.dcd ? kMsrDcd : 0));
}
}  // namespace

void Uart::attach(host::Link* link) {
  link_ = link;
  if (link_) link_->set_modem_control(mcr_ & kMcrDtr, mcr_ & kMcrRts);
  msr_status_ = link_ ? status_bits(link_->modem_status()) : 0;
  update_irq();
}

uint8_t Uart::read_register(uint16_t offset) {
  const bool dlab = lcr_ & kLcrDlab;
  switch (offset & 7) {
    case kData:
      return dlab ? static_cast<uint8_t>(divisor_) : read_data();
    case kIer:
      return dlab ? static_cast<uint8_t>(divisor_ >> 8) : ier_;
    case kIir:
      return read_iir();
    case kLcr:
      return lcr_;
    case kMcr:
      return mcr_;
    case kLsr:
      return read_lsr();
    case kMsr:
      return read_msr();
    default:
      return scratch_;
  }
}

void Uart::write_register(uint16_t offset, uint8_t value) {
  const bool dlab = lcr_ & kLcrDlab;
  switch (offset & 7) {
    case kData:
      if (dlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0xFF00) | value);
      } else {
        write_data(value);
      }
      return;
    case kIer:
      if (dlab) {
        divisor_ = static_cast<uint16_t>((divisor_ & 0x00FF) | (value << 8));
      } else {
        write_ier(value);
      }
      return;
    case kIir:
      write_fcr(value);
      return;
    case kLcr:
      lcr_ = value;
      return;
    case kMcr:
      write_mcr(value);
      return;
    case kLsr:
    case kMsr:
      return;  // read-only
    default:
      scratch_ = value;
      return;
  }
}

// RBR: reading takes a byte and ends a character time-out.
uint8_t Uart::read_data() {
  if (!rx_.empty()) last_rbr_ = rx_.pop();
  timeout_pending_ = false;
  update_irq();
  return last_rbr_;
}

// THR: a write ends a pending transmitter-empty interrupt. Without the FIFO a
// byte written over a full holding register replaces it.
void Uart::write_data(uint8_t value) {
  if (fifo_enabled_) {
    if (tx_.size() < kFifoSize) tx_.push(value);
  } else {
    if (!tx_.empty()) tx_.clear();
    tx_.push(value);
  }
  // Only a pending transmitter-empty interrupt can end with this write.
  if (std::exchange(thre_pending_, false)) update_irq();
}

// IER: enabling the transmitter-empty interrupt while THR is already empty
// raises it at once.
void Uart::write_ier(uint8_t value) {
  const uint8_t old = ier_;
  ier_ = value & 0x0F;
  if (!(old & kIerTransmitEmpty) && (ier_ & kIerTransmitEmpty) && tx_.empty()) {
    thre_pending_ = true;
  }
  update_irq();
}

// IIR: reading it while it reports transmitter empty clears that source.
uint8_t Uart::read_iir() {
  const uint8_t source = pending_source();
  if (source == kIirTransmitEmpty) {
    thre_pending_ = false;
    update_irq();
  }
  return static_cast<uint8_t>(source | (fifo_enabled_ ? kIirFifoEnabled : 0));
}

// FCR: switching the FIFOs on or off empties them; bits 1 and 2 empty one.
void Uart::write_fcr(uint8_t value) {
  if (!fifo_available_) return;
  const bool enable = value & kFcrEnable;
  if (enable != fifo_enabled_) {
    rx_.clear();
    tx_.clear();
    timeout_pending_ = false;
    if (enable) thre_pending_ = (ier_ & kIerTransmitEmpty) != 0;
  }
  fifo_enabled_ = enable;
  if (enable) {
    if (value & kFcrClearReceive) rx_.clear();
    if (value & kFcrClearTransmit) tx_.clear();
    trigger_level_ = kTriggerLevels[(value & kFcrTriggerMask) >> 6];
  } else {
    trigger_level_ = 1;
  }
  update_irq();
}

void Uart::write_mcr(uint8_t value) {
  const uint8_t old = mcr_;
  mcr_ = value & 0x1F;
  if (mcr_ == old) return;
  if (link_ && ((old ^ mcr_) & (kMcrDtr | kMcrRts))) {
    link_->set_modem_control(mcr_ & kMcrDtr, mcr_ & kMcrRts);
  }
  update_irq();
}

// LSR: reading clears the error bits and the line-status interrupt.
uint8_t Uart::read_lsr() {
  uint8_t lsr = line_errors_;
  if (!rx_.empty()) lsr |= kLsrDataReady;
  if (tx_.empty()) lsr |= kLsrThrEmpty | kLsrTransmitterEmpty;
  if (line_errors_) {
    line_errors_ = 0;
    update_irq();
  }
  return lsr;
}

// MSR: reading gives the lines as the UART last saw them and clears the
// deltas. The lines are sampled as the line side moves on (service), so a
// change raises its interrupt before any program can read it away.
uint8_t Uart::read_msr() {
  const uint8_t msr = static_cast<uint8_t>(msr_status_ | msr_deltas_);
  if (msr_deltas_) {
    msr_deltas_ = 0;
    update_irq();
  }
  return msr;
}

void Uart::line_error(uint8_t lsr_bits) {
  line_errors_ |= lsr_bits & kLsrErrors;
  update_irq();
}

bool Uart::received_data_ready() const {
  if (rx_.empty()) return false;
  return !fifo_enabled_ || rx_.size() >= trigger_level_;
}

uint8_t Uart::pending_source() const {
  if ((ier_ & kIerLineStatus) && line_errors_) return kIirLineStatus;
  if (ier_ & kIerReceived) {
    if (received_data_ready()) return kIirReceived;
    if (fifo_enabled_ && timeout_pending_ && !rx_.empty()) return kIirTimeout;
  }
  if ((ier_ & kIerTransmitEmpty) && thre_pending_) return kIirTransmitEmpty;
  if ((ier_ & kIerModemStatus) && msr_deltas_) return kIirModemStatus;
  return kIirNone;
}

// The interrupt reaches the bus only while OUT2 is set.
void Uart::update_irq() {
  const bool level = (mcr_ & kMcrOut2) && pending_source() != kIirNone;
  if (level == irq_level_) return;
  irq_level_ = level;
  if (irq_line_) irq_line_(irq_context_, level);
}

bool Uart::sample_modem_lines() {
  const uint8_t now = link_ ? status_bits(link_->modem_status()) : 0;
  const uint8_t changed = now ^ msr_status_;
  if (changed == 0) return false;
  if (changed & kMsrCts) msr_deltas_ |= kMsrDeltaCts;
  if (changed & kMsrDsr) msr_deltas_ |= kMsrDeltaDsr;
  if ((msr_status_ & kMsrRi) && !(now & kMsrRi)) msr_deltas_ |= kMsrTrailingRi;
  if (changed & kMsrDcd) msr_deltas_ |= kMsrDeltaDcd;
  msr_status_ = now;
  return true;
}

bool Uart::service() {
  bool moved = false;
  while (!tx_.empty()) {
    const int count = tx_.contiguous();
    const size_t taken = link_ ? link_->write_bytes(tx_.front(), static_cast<size_t>(count))
                               : static_cast<size_t>(count);
    tx_.drop(static_cast<int>(taken));
    moved |= taken > 0;
    if (tx_.empty()) thre_pending_ = true;
    if (taken < static_cast<size_t>(count)) break;
  }
  if (link_) {
    while (rx_.size() < receive_capacity() && link_->readable() > 0) {
      rx_.push(link_->read_byte());
      moved = true;
    }
    // The FIFO's character time-out: data below the trigger level and the
    // line has nothing more to give.
    if (fifo_enabled_ && !rx_.empty() && rx_.size() < trigger_level_ && link_->readable() == 0) {
      timeout_pending_ = true;
    }
  }
  moved |= sample_modem_lines();
  update_irq();
  return moved;
}

}  // namespace pc
