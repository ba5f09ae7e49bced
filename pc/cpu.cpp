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

}  // namespace pc
