// The master 8259 interrupt controller: IRQ 0-7, IRQ 0 highest.
#pragma once

#include <cstdint>
#include <optional>

namespace pc {

class Pic {
 public:
  static constexpr uint16_t kCommandPort = 0x20;
  static constexpr uint16_t kMaskPort = 0x21;
  static constexpr uint8_t kNonSpecificEoi = 0x20;
  static constexpr uint8_t kVectorBase = 0x08;

  // An edge on an input line: the request is latched until delivered.
  void raise(int irq) { requests_ |= bit(irq); }
  // The line fell before the request was taken: nothing is delivered.
  void withdraw(int irq) { requests_ &= static_cast<uint8_t>(~bit(irq)); }

  uint8_t read(uint16_t port) const;
  void write(uint16_t port, uint8_t value);

  // The IRQ to deliver now, if any: requested, unmasked, and not held off by
  // one of equal or higher priority still in service.
  std::optional<int> deliverable() const;
  // The processor takes the request: it moves from requested to in service.
  void acknowledge(int irq);

  bool in_service(int irq) const { return (in_service_ & bit(irq)) != 0; }
  bool any_in_service() const { return in_service_ != 0; }
  bool requested(int irq) const { return (requests_ & bit(irq)) != 0; }
  uint8_t mask() const { return mask_; }
  bool has_work() const { return (requests_ & ~mask_) != 0; }

 private:
  static uint8_t bit(int irq) { return static_cast<uint8_t>(1u << irq); }

  uint8_t mask_ = 0;
  uint8_t requests_ = 0;
  uint8_t in_service_ = 0;
};

}  // namespace pc
