// The PC as the door library sees it: port I/O, the interrupt flag, software
// interrupts, the BIOS data area, the heap and the end of the program. Every
// call acts on the one machine attached with attach_machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/machine.h"
#include "pc/registers.h"

namespace pc {

namespace detail {
extern Machine* current;
}

// Attaches the machine that every call below acts on (nullptr detaches).
void attach_machine(Machine* machine);
inline Machine& machine() {
  return *detail::current;
}

inline uint8_t inportb(uint16_t port) {
  return detail::current->in(port);
}
inline void outportb(uint16_t port, uint8_t value) {
  detail::current->out(port, value);
}
inline void disable() {
  detail::current->disable();
}
inline void enable() {
  detail::current->enable();
}
inline void int86(uint8_t number, Registers& regs) {
  detail::current->interrupt(number, regs);
}
// HLT: waits without using the host's CPU until something happens.
inline void idle() {
  detail::current->idle();
}
// HLT for a loop that waits for input while the timer's handler has no work
// in the next `ticks` ticks: the machine may sleep through them (see
// Machine::idle_for_ticks).
inline void idle_for_ticks(uint32_t ticks) {
  detail::current->idle_for_ticks(ticks);
}
inline uint8_t peekb(uint16_t segment, uint16_t offset) {
  return detail::current->peek(segment, offset);
}

// The vector table through DOS (functions 35h and 25h).
InterruptHandler getvect(uint8_t number);
void setvect(uint8_t number, InterruptHandler handler);

inline void* mem_alloc(size_t bytes) {
  return detail::current->allocate(bytes);
}
inline void mem_free(void* block) {
  detail::current->release(block);
}

// Whether a console shows the sysop the screen; the program's console is
// chosen now if it has not been yet.
inline bool console_attached() {
  return detail::current->has_console();
}

// A message for the sysop outside the caller's session (see Machine).
inline void sysop_message(const char* cp437_text) {
  detail::current->sysop_message(cp437_text);
}
// One line in the sysop's log.
inline void sysop_log(const char* cp437_line) {
  detail::current->log_line(cp437_line);
}
// The node the sysop's log names, once the drop file has given it.
inline void sysop_log_node(const char* node) {
  detail::current->set_log_node(node);
}
// The line the sysop's log gets when the program ends, its exit code added.
inline void sysop_log_at_exit(const char* cp437_line) {
  detail::current->set_log_at_exit(cp437_line);
}
// The C library's `system`: the command interpreter runs `command` on the
// sysop's console; nullptr starts it interactively. -1 if it cannot run.
int dos_system(const char* command);
// Ends the program (DOS function 4Ch).
[[noreturn]] void exit_program(int code);

}  // namespace pc
