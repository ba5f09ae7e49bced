#include "pc/pc.h"

namespace pc {

namespace detail {
Machine* current = nullptr;
}

void attach_machine(Machine* machine) {
  detail::current = machine;
}

InterruptHandler getvect(uint8_t number) {
  InterruptHandler handler;
  Registers regs;
  regs.ax = static_cast<uint16_t>(0x3500 | number);
  regs.ptr = &handler;
  int86(0x21, regs);
  return handler;
}

void setvect(uint8_t number, InterruptHandler handler) {
  Registers regs;
  regs.ax = static_cast<uint16_t>(0x2500 | number);
  regs.ptr = &handler;
  int86(0x21, regs);
}

int dos_system(const char* command) {
  Registers regs;
  regs.ax = 0x4B00;
  regs.ptr = const_cast<char*>(command);
  int86(0x21, regs);
  return regs.carry ? -1 : regs.ax;
}

void exit_program(int code) {
  Registers regs;
  regs.ax = static_cast<uint16_t>(0x4C00 | (code & 0xFF));
  int86(0x21, regs);
  // The machine's terminator always ends the program; should a hook have
  // swallowed the request, end it here.
  machine().terminate(code);
}

}  // namespace pc
