// A 16550A UART (an 8250/16450 until its FIFOs are enabled) whose line side
// is a host link.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "host/link/link.h"
#include "pc/uart_regs.h"

namespace pc {

// A fixed ring of up to 16 bytes: the UART's FIFOs and holding registers.
class ByteFifo {
 public:
  static constexpr unsigned kMask = uart::kFifoSize - 1;

  bool empty() const { return count_ == 0; }
  int size() const { return static_cast<int>(count_); }
  void push(uint8_t b) {
    bytes_[(head_ + count_) & kMask] = b;
    ++count_;
  }
  uint8_t pop() {
    const uint8_t b = bytes_[head_];
    head_ = (head_ + 1) & kMask;
    --count_;
    return b;
  }
  // The bytes from the head that lie in one piece, without wrapping.
  const uint8_t* front() const { return bytes_.data() + head_; }
  int contiguous() const { return static_cast<int>(std::min(count_, uart::kFifoSize - head_)); }
  void drop(int n) {
    head_ = (head_ + static_cast<unsigned>(n)) & kMask;
    count_ -= static_cast<unsigned>(n);
    if (count_ == 0) head_ = 0;  // the next load lies in one piece
  }
  void clear() { head_ = count_ = 0; }

 private:
  std::array<uint8_t, uart::kFifoSize> bytes_{};
  unsigned head_ = 0;
  unsigned count_ = 0;
};

class Uart {
 public:
  // Called whenever the interrupt output changes level: a plain function
  // with its context, so that the wire costs one indirect call.
  using IrqLine = void (*)(void* context, bool level);

  Uart(IrqLine irq_line, void* context) : irq_line_(irq_line), irq_context_(context) {}

  // An 8250 or 16450 has no FIFO: FCR is ignored and IIR bits 6-7 stay 0.
  void set_fifo_available(bool available) { fifo_available_ = available; }

  void attach(host::Link* link);
  host::Link* link() const { return link_; }

  uint8_t read(uint16_t offset) {
    // The registers without side effects answer from what they hold: LSR
    // without errors to clear, MSR without deltas, IER, LCR and MCR.
    switch (offset) {
      case uart::kLsr:
        if (!line_errors_) return quiet_lsr();
        break;
      case uart::kMsr:
        if (!msr_deltas_) return msr_status_;
        break;
      case uart::kIer:
        if (!(lcr_ & uart::kLcrDlab)) return ier_;
        break;
      case uart::kLcr:
        return lcr_;
      case uart::kMcr:
        return mcr_;
      default:
        break;
    }
    return read_register(offset);
  }
  void write(uint16_t offset, uint8_t value) {
    if (offset == uart::kData && !(lcr_ & uart::kLcrDlab) && fifo_enabled_) {
      // THR with the FIFO on: the byte joins the FIFO if there is room, and
      // only a pending transmitter-empty interrupt ends with the write.
      if (tx_.size() < uart::kFifoSize) tx_.push(value);
      if (thre_pending_) {
        thre_pending_ = false;
        update_irq();
      }
      return;
    }
    if (offset == uart::kMcr && (value & 0x1F) == mcr_) return;  // DTR, RTS, OUT2 as they are
    write_register(offset, value);
  }

  // The line side moves on: sends what THR holds, takes what the link has
  // (no more than the receiver can hold) and samples the modem lines.
  // Returns whether anything moved or a modem line changed.
  bool service();

  // A line error seen by the receiver (overrun, parity, framing, break).
  void line_error(uint8_t lsr_bits);

  bool fifo_enabled() const { return fifo_enabled_; }
  uint8_t modem_control() const { return mcr_; }
  uint8_t interrupt_enable() const { return ier_; }
  uint8_t line_control() const { return lcr_; }
  uint16_t divisor() const { return divisor_; }
  bool irq_level() const { return irq_level_; }
  bool transmitter_empty() const { return tx_.empty(); }
  bool receiver_empty() const { return rx_.empty(); }

 private:
  uint8_t read_register(uint16_t offset);
  void write_register(uint16_t offset, uint8_t value);
  uint8_t quiet_lsr() const {
    return static_cast<uint8_t>(
        (rx_.empty() ? 0 : uart::kLsrDataReady) |
        (tx_.empty() ? uart::kLsrThrEmpty | uart::kLsrTransmitterEmpty : 0));
  }
  uint8_t read_data();
  void write_data(uint8_t value);
  void write_ier(uint8_t value);
  uint8_t read_iir();
  void write_fcr(uint8_t value);
  void write_mcr(uint8_t value);
  uint8_t read_lsr();
  uint8_t read_msr();

  // The source that IIR reports now, by the data sheet's priorities.
  uint8_t pending_source() const;
  void update_irq();
  // Whether any line changed.
  bool sample_modem_lines();
  bool received_data_ready() const;
  int receive_capacity() const { return fifo_enabled_ ? uart::kFifoSize : 1; }

  IrqLine irq_line_;
  void* irq_context_;
  host::Link* link_ = nullptr;

  ByteFifo rx_;
  ByteFifo tx_;
  uint8_t ier_ = 0;
  uint8_t lcr_ = 0x03;
  uint8_t mcr_ = uart::kMcrDtr | uart::kMcrRts;
  uint8_t scratch_ = 0;
  uint16_t divisor_ = 12;  // 9600 bps
  uint8_t line_errors_ = 0;
  uint8_t msr_status_ = 0;  // the four line bits, as last sampled
  uint8_t msr_deltas_ = 0;
  uint8_t last_rbr_ = 0;
  bool fifo_available_ = true;
  bool fifo_enabled_ = false;
  int trigger_level_ = 1;
  bool thre_pending_ = false;
  bool timeout_pending_ = false;
  bool irq_level_ = false;
};

}  // namespace pc
