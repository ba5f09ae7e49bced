#include "pc/cpu.h"

#include <utility>

namespace pc {

namespace {
// An unused vector behaves like a lone IRET.
void iret(Registers&) {}
}  // namespace

Cpu::Cpu() {
  vectors_.fill(iret);
}

void Cpu::set_vector(uint8_t number, InterruptHandler handler) {
  vectors_[number] = handler ? std::move(handler) : InterruptHandler(iret);
}

void Cpu::interrupt(uint8_t number, Registers& regs) {
  const bool saved = interrupt_flag_;
  interrupt_flag_ = false;
  // A handler never replaces its own vector while it runs (hooks are put
  // in and taken out by the main line), so it is called where it stands.
  vectors_[number](regs);
  interrupt_flag_ = saved;
}

}  // namespace pc
