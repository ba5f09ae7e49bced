// A 16550A UART (an 8250/16450 until its FIFOs are enabled) whose line side
// is a host link.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "host/link.h"
#include "pc/uart_regs.h"

namespace pc {

// A fixed ring of up to 16 bytes: the UART's FIFOs and holding registers.
class ByteFifo {
 public:
  bool empty() const { return count_ == 0; }
  int size() const { return count_; }
  void push(uint8_t b) {
    bytes_[(head_ + count_) % uart::kFifoSize] = b;
    ++count_;
  }
  uint8_t pop() {
    const uint8_t b = bytes_[head_];
    head_ = (head_ + 1) % uart::kFifoSize;
    --count_;
    return b;
  }
  uint8_t peek(int i) const { return bytes_[(head_ + i) % uart::kFifoSize]; }
  void drop(int n) {
    head_ = (head_ + n) % uart::kFifoSize;
    count_ -= n;
  }
  void clear() { head_ = count_ = 0; }

 private:
  std::array<uint8_t, uart::kFifoSize> bytes_{};
  int head_ = 0;
  int count_ = 0;
};

class Uart {
 public:
  // Called whenever the interrupt output changes level.
  using IrqLine = std::function<void(bool level)>;

  explicit Uart(IrqLine irq_line) : irq_line_(std::move(irq_line)) {}

  // An 8250 or 16450 has no FIFO: FCR is ignored and IIR bits 6-7 stay 0.
  void set_fifo_available(bool available) { fifo_available_ = available; }

  void attach(host::Link* link);
  host::Link* link() const { return link_; }

  uint8_t read(uint16_t offset);
  void write(uint16_t offset, uint8_t value);

  // The line side moves on: sends what THR holds, takes what the link has
  // (no more than the receiver can hold) and samples the modem lines.
  // Returns whether anything moved.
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
  void sample_modem_lines();
  bool received_data_ready() const;
  int receive_capacity() const { return fifo_enabled_ ? uart::kFifoSize : 1; }

  IrqLine irq_line_;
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
