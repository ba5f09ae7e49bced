#include "pc/pic.h"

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
  if (value == kNonSpecificEoi) {
    // Ends the highest-priority request in service.
    for (int irq = 0; irq < 8; ++irq) {
      if (in_service_ & bit(irq)) {
        in_service_ &= static_cast<uint8_t>(~bit(irq));
        return;
      }
    }
  }
}

std::optional<int> Pic::deliverable() const {
  const uint8_t ready = requests_ & static_cast<uint8_t>(~mask_);
  for (int irq = 0; irq < 8; ++irq) {
    if (in_service_ & bit(irq)) return std::nullopt;
    if (ready & bit(irq)) return irq;
  }
  return std::nullopt;
}

void Pic::acknowledge(int irq) {
  requests_ &= static_cast<uint8_t>(~bit(irq));
  in_service_ |= bit(irq);
}

}  // namespace pc
