// The processor's interrupt flag and its 256-entry vector table.
#pragma once

#include <array>
#include <cstdint>

#include "pc/registers.h"

namespace pc {

class Cpu {
 public:
  Cpu();

  bool interrupts_enabled() const { return interrupt_flag_; }
  void set_interrupt_flag(bool on) { interrupt_flag_ = on; }

  const InterruptHandler& vector(uint8_t number) const { return vectors_[number]; }
  void set_vector(uint8_t number, InterruptHandler handler);

  // Runs the handler of `number` as the INT instruction does: with the
  // interrupt flag cleared for the call and restored by the return. A
  // handler never replaces its own vector while it runs (hooks are put in
  // and taken out by the main line), so it is called where it stands.
  void interrupt(uint8_t number, Registers& regs) {
    const bool saved = interrupt_flag_;
    interrupt_flag_ = false;
    vectors_[number](regs);
    interrupt_flag_ = saved;
  }

 private:
  bool interrupt_flag_ = true;
  std::array<InterruptHandler, 256> vectors_;
};

}  // namespace pc
