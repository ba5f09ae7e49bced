#include "pc/pic.h"

#include <bit>

namespace pc {

uint8_t Pic::read(uint16_t port) const {
  // The command port reads back the request register, as after reset.
  return port == kMaskPort ? mask_ : requests_;
}

void Pic::write(uint16_t port, uint8_t value) {
  if (port == kMaskPort) {
    mask_ = value;
    return;
  }
  // A non-specific EOI ends the highest-priority request in service.
  if (value == kNonSpecificEoi) in_service_ &= static_cast<uint8_t>(in_service_ - 1);
}

// Only a request of higher priority (a lower number) than every one in
// service gets through.
std::optional<int> Pic::deliverable() const {
  unsigned ready = requests_ & static_cast<uint8_t>(~mask_);
  if (in_service_) ready &= (in_service_ & -in_service_) - 1u;
  if (ready == 0) return std::nullopt;
  return std::countr_zero(ready);
}

void Pic::acknowledge(int irq) {
  requests_ &= static_cast<uint8_t>(~bit(irq));
  in_service_ |= bit(irq);
}

}  // namespace pc
