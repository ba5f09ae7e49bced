// The PC: processor, interrupt controller, timer, UART, BIOS and DOS, wired
// to a host clock, a caller link and a sysop console. One thread; hardware
// interrupts are delivered at delivery points (every port access, software
// interrupt and enabling of interrupts) and in idle, the machine's HLT.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "host/console/console.h"
#include "host/link/link.h"
#include "host/system/clock.h"
#include "host/system/signal_trap.h"
#include "host/system/sysop_log.h"
#include "host/system/wake_timer.h"
#include "pc/ansi_driver.h"
#include "pc/cpu.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/pic.h"
#include "pc/timer.h"
#include "pc/uart.h"
#include "pc/video.h"

namespace pc {

class Machine {
 public:
  // An I/O address at which the UART answers, and the IRQ it then raises.
  struct UartAddress {
    uint16_t base;
    int irq;
  };

  // What ends the program: by default the host resources are given back and
  // the process exits; a test machine throws instead.
  using Terminator = std::function<void(int code)>;

  explicit Machine(host::Clock& clock);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Cpu& cpu() { return cpu_; }
  Pic& pic() { return pic_; }
  Uart& uart() { return uart_; }
  Video& video() { return video_; }
  Keyboard& keyboard() { return keyboard_; }
  Dos& dos() { return dos_; }
  AnsiDriver& ansi() { return ansi_; }
  host::Clock& clock() { return clock_; }

  // The host side.
  void attach_link(std::unique_ptr<host::Link> link);
  void attach_console(std::unique_ptr<host::Console> console);
  void attach_signals(std::unique_ptr<host::SignalTrap> signals);
  // The sysop's log; a machine starts with one on standard error.
  void attach_log(std::unique_ptr<host::SysopLog> log);
  // A link made when the UART is first used, so that a session that never
  // opens the port (a local one) never touches the caller's line.
  void set_link_factory(std::function<std::unique_ptr<host::Link>()> factory) {
    link_factory_ = std::move(factory);
    uart_base_ = 0xFFFF;  // the next access decodes, and makes the link
  }
  // A console made when the machine first waits, once the program knows
  // where its session runs.
  void set_console_factory(std::function<std::unique_ptr<host::Console>()> factory) {
    console_factory_ = std::move(factory);
  }
  host::Link* link() const { return link_.get(); }
  host::Console* console() const { return console_.get(); }
  // Whether there is a console, making the one the factory gives first.
  bool has_console();
  // A further base address at which the UART answers, with its IRQ. The
  // four standard COM addresses are always decoded.
  void add_uart_address(uint16_t base, int irq);
  void set_terminator(Terminator terminator) { terminator_ = std::move(terminator); }
  void set_poll_interval(int delivery_points) { poll_interval_ = delivery_points; }
  // Whether a loop waiting for input may sleep through the ticks in which
  // its timer handler has no work (idle_for_ticks); they are then delivered
  // together. Waking for every tick costs a host more than the door's
  // timing needs; a test machine that steps tick by tick leaves it off.
  void set_sleeps_through_ticks(bool sleeps) { sleeps_through_ticks_ = sleeps; }

  // What the processor does. The UART at the address decoded last answers
  // without a search; every other port is decoded in full.
  [[gnu::always_inline]] uint8_t in(uint16_t port) {
    const uint8_t value = (port & ~7u) == uart_base_ ? uart_.read(port & 7) : decode_in(port);
    delivery_point();
    return value;
  }
  [[gnu::always_inline]] void out(uint16_t port, uint8_t value) {
    if ((port & ~7u) == uart_base_) {
      uart_.write(port & 7, value);
    } else {
      decode_out(port, value);
    }
    delivery_point();
  }
  void disable() { cpu_.set_interrupt_flag(false); }
  void enable() {
    cpu_.set_interrupt_flag(true);
    delivery_point();
  }
  void interrupt(uint8_t number, Registers& regs) {
    delivery_point();
    cpu_.interrupt(number, regs);
  }
  // Halts until something happens: an interrupt delivered, a key typed, a
  // byte received, the UART moving on, the next timer tick, or the machine
  // time `wake_by_ns`. It never sleeps past the next tick.
  void idle(uint64_t wake_by_ns = UINT64_MAX);
  // Halts as idle does, for a loop waiting for input whose timer handler has
  // no work in the next `ticks` ticks: a machine that sleeps through ticks
  // sleeps through those when nothing else happens, but never past the
  // minute's change on the DOS clock, which a time check may wait for. The
  // ticks are then delivered together, in order.
  void idle_for_ticks(uint32_t ticks);
  // Ctrl-Break: INT 23h runs at the next delivery point outside a handler.
  void request_break() { break_pending_ = true; }

  // The BIOS data area at segment 0040h; other memory reads as 0.
  uint8_t peek(uint16_t segment, uint16_t offset) const;
  uint32_t bios_ticks() const { return bios_ticks_; }

  // The C library's heap, which tests can make refuse. What the program
  // has not released goes back at its end.
  void* allocate(size_t bytes);
  void release(void* block);
  // After `successes` more allocations, every allocation fails; -1: never.
  void fail_allocations_after(int successes) { allocations_left_ = successes; }

  // A message for the sysop outside the caller's session: it goes to the
  // sysop's log, never to the caller.
  void sysop_message(std::string_view cp437_text) { log_->message(cp437_text); }
  // One line in the sysop's log.
  void log_line(std::string_view cp437_text) { log_->line(cp437_text); }
  // The node the log names from now on. The drop file has been read, so the
  // log can settle where it writes.
  void set_log_node(std::string_view node);
  // The line the log gets when the program ends, with the exit code added.
  void set_log_at_exit(std::string_view cp437_text) { log_at_exit_ = cp437_text; }
  // What that line also names, before the exit code (the session's recording).
  void set_log_at_exit_note(std::string_view cp437_text) { log_at_exit_note_ = cp437_text; }
  // Runs a command line (nullptr: an interactive shell) on the console's
  // terminal; the machine's interrupts go on meanwhile. -1 if none can run.
  int run_command(const char* command);
  // Streams a DOS program opened; closed at its end as DOS closes its files.
  void track_stream(FILE* stream) { streams_.push_back(stream); }
  void forget_stream(FILE* stream) { std::erase(streams_, stream); }

  // Ends the program, giving every host resource back.
  [[noreturn]] void terminate(int code);
  // Gives the host resources back: flushes the link, restores the terminal,
  // writes what the log holds (with the exit line after terminate), closes
  // files. Safe to call more than once.
  void shutdown();

 private:
  [[gnu::always_inline]] void delivery_point() {
    if (--countdown_ <= 0) poll_devices();
    if (cpu_.interrupts_enabled() && (pic_.has_work() || break_pending_)) deliver();
  }
  // The bus, interrupt delivery and the BIOS's tick.
  void poll_devices();
  uint8_t decode_in(uint16_t port);
  void decode_out(uint16_t port, uint8_t value);
  const UartAddress* uart_at(uint16_t port) const;
  void select_uart_irq(int irq);
  void make_link();
  void deliver();
  bool has_deliverable() const;
  void take_ticks();
  void raise_timer();
  void bios_timer_tick(Registers& regs);

  // The halt, and what the machine takes from the host.
  void on_host_tick();
  void take_console_input();
  void take_signals();
  void stop_for_job_control();
  void take_host_back();
  void take_hang_up();
  void render();
  bool wait_on_host(uint64_t wake_by_ns);
  bool host_is_due() const;
  uint64_t wake_time(uint64_t wake_by_ns) const;
  // Whole milliseconds from now to `ns`, rounded up, for poll; 0 once past.
  int ms_until(uint64_t ns) const;
  bool take_host_input();
  void make_console();
  void bios_system_service(Registers& regs);
  void wait_for_key();

  // The sysop's shell.
  bool keep_going_beside_shell(std::span<const pollfd> also_wait_for);
  void free_heap();

  host::Clock& clock_;
  Cpu cpu_;
  Pic pic_;
  Timer timer_;
  Uart uart_;
  Video video_;
  Keyboard keyboard_;
  AnsiDriver ansi_;
  Dos dos_;

  std::unique_ptr<host::Link> link_;
  std::unique_ptr<host::Console> console_;
  std::unique_ptr<host::SignalTrap> signals_;
  std::unique_ptr<host::SysopLog> log_;
  host::WakeTimer wake_timer_;    // the host's waits end on time
  std::vector<pollfd> poll_fds_;  // a host wait's, kept for the next one
  std::string log_at_exit_;
  std::string log_at_exit_note_;
  bool end_requested_ = false;  // a signal asked the door to end
  int exit_code_ = -1;
  Terminator terminator_;
  std::function<std::unique_ptr<host::Link>()> link_factory_;
  std::function<std::unique_ptr<host::Console>()> console_factory_;

  std::vector<UartAddress> uart_addresses_;
  std::vector<FILE*> streams_;
  std::unordered_set<void*> heap_blocks_;
  // The UART address decoded last, once its link is made and IRQ chosen:
  // accesses there skip the decoding.
  unsigned uart_base_ = 0xFFFF;
  int uart_irq_ = 4;
  uint64_t owed_ticks_ = 0;
  uint32_t bios_ticks_ = 0;
  uint8_t bios_midnight_ = 0;
  uint64_t rendered_generation_ = ~0ULL;
  int poll_interval_ = 64;
  uint32_t idle_for_ticks_ = 0;  // the current halt's sleep through ticks, 0 if none
  int countdown_ = 1;
  int allocations_left_ = -1;
  bool sleeps_through_ticks_ = false;
  bool break_pending_ = false;
  bool caller_gone_ = false;
  bool console_suspended_ = false;
  bool in_idle_ = false;
  bool shut_down_ = false;
  int signals_beside_shell_ = 0;  // what the signal trap caught while a shell ran
};

}  // namespace pc
