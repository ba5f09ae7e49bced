#include "pc/machine.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace pc {

namespace {
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kTickCountOffset = 0x006C;
constexpr uint16_t kMidnightOffset = 0x0070;
constexpr int kSignalBreak = 0x23;
// How long the last bytes may wait for the caller to take them as the door
// ends: a while, and a moment when a signal asked it to end.
constexpr int kDrainMs = 3000;
constexpr int kEndRequestDrainMs = 250;

constexpr Machine::UartAddress kStandardPorts[] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

uint32_t ticks_since_midnight(const host::LocalTime& t) {
  const uint64_t seconds = static_cast<uint64_t>(t.hour * 3600 + t.minute * 60 + t.second);
  return static_cast<uint32_t>(seconds * Timer::kInputHz / Timer::kDivisor);
}
}  // namespace

Machine::Machine(host::Clock& clock)
    : clock_(clock),
      timer_(clock.now_ns()),
      // The 8259 latches the rising edge: a request stays even when the
      // UART's line falls again before the processor takes it (as when a
      // carrier check reads MSR away under a pending modem-status
      // interrupt). The handler then finds nothing in IIR, and a driver
      // that looks at the modem lines at the end of every interrupt goes on.
      uart_(
          [](void* machine, bool level) {
            auto* self = static_cast<Machine*>(machine);
            if (level) self->pic_.raise(self->uart_irq_);
          },
          this),
      video_([this] {
        if (console_ && !console_suspended_) console_->beep();
      }),
      keyboard_([this] { wait_for_key(); }),
      ansi_([this](Registers& regs) { interrupt(0x10, regs); }, video_.screen()),
      dos_(cpu_, ansi_,
           Dos::Hooks{[this] { return clock_.local_time(); },
                      [this](const char* command) { return run_command(command); },
                      [this](int code) { terminate(code); },
                      [this](const std::string& line) { log_line(line); }}),
      log_(std::make_unique<host::SysopLog>(clock)) {
  uart_addresses_.assign(std::begin(kStandardPorts), std::end(kStandardPorts));
  bios_ticks_ = ticks_since_midnight(clock_.local_time());
  cpu_.set_vector(0x08, [this](Registers& regs) { bios_timer_tick(regs); });
  cpu_.set_vector(0x10, [this](Registers& regs) { video_.service(regs); });
  cpu_.set_vector(0x16, [this](Registers& regs) { keyboard_.service(regs); });
  cpu_.set_vector(0x15, [this](Registers& regs) { bios_system_service(regs); });
  cpu_.set_vector(0x21, [this](Registers& regs) { dos_.service(regs); });
  // DOS's own Ctrl-Break handler ends the program.
  cpu_.set_vector(kSignalBreak, [this](Registers&) { terminate(1); });
}

Machine::~Machine() {
  shutdown();
}

void Machine::attach_link(std::unique_ptr<host::Link> link) {
  uart_.attach(nullptr);
  link_ = std::move(link);
  uart_.attach(link_.get());
}

void Machine::attach_console(std::unique_ptr<host::Console> console) {
  console_ = std::move(console);
  log_->set_console_terminal(console_ ? console_->terminal_fd() : -1);
  rendered_generation_ = ~0ULL;
  render();
}

void Machine::attach_signals(std::unique_ptr<host::SignalTrap> signals) {
  signals_ = std::move(signals);
}

void Machine::attach_log(std::unique_ptr<host::SysopLog> log) {
  log_ = std::move(log);
  log_->set_console_terminal(console_ ? console_->terminal_fd() : -1);
}

void Machine::set_log_node(std::string_view node) {
  log_->set_node(node);
  log_->settle();
}

void Machine::add_uart_address(uint16_t base, int irq) {
  uart_addresses_.insert(uart_addresses_.begin(), UartAddress{base, irq});
  uart_base_ = 0xFFFF;
}

// ---- the processor ----

const Machine::UartAddress* Machine::uart_at(uint16_t port) const {
  const uint16_t base = port & ~7u;
  for (const UartAddress& address : uart_addresses_) {
    if (address.base == base) return &address;
  }
  return nullptr;
}

// The link is the session's for good now, so the log knows where it may write.
void Machine::make_link() {
  log_->settle();
  auto factory = std::move(link_factory_);
  link_factory_ = nullptr;
  attach_link(factory());
}

// The UART's interrupt goes to the IRQ of the address it was last used at.
void Machine::select_uart_irq(int irq) {
  if (irq == uart_irq_) return;
  if (uart_.irq_level()) pic_.withdraw(uart_irq_);
  uart_irq_ = irq;
  if (uart_.irq_level()) pic_.raise(uart_irq_);
}

uint8_t Machine::decode_in(uint16_t port) {
  if (port == Pic::kCommandPort || port == Pic::kMaskPort) return pic_.read(port);
  if (const UartAddress* address = uart_at(port)) {
    if (link_factory_) make_link();
    select_uart_irq(address->irq);
    uart_base_ = address->base;
    return uart_.read(port & 7);
  }
  return 0xFF;
}

void Machine::decode_out(uint16_t port, uint8_t value) {
  if (port == Pic::kCommandPort || port == Pic::kMaskPort) {
    pic_.write(port, value);
  } else if (const UartAddress* address = uart_at(port)) {
    if (link_factory_) make_link();
    select_uart_irq(address->irq);
    uart_base_ = address->base;
    uart_.write(port & 7, value);
  }
}

bool Machine::has_deliverable() const {
  if (!cpu_.interrupts_enabled()) return false;
  return pic_.deliverable().has_value() || break_pending_;
}

// Runs every interrupt that may run now, in priority order, one after the
// other (never nested more deeply than the 8259 allows).
void Machine::deliver() {
  while (cpu_.interrupts_enabled()) {
    if (const auto irq = pic_.deliverable()) {
      pic_.acknowledge(*irq);
      if (*irq == 0) raise_timer();  // the next owed tick waits behind this one
      Registers regs;
      cpu_.interrupt(static_cast<uint8_t>(Pic::kVectorBase + *irq), regs);
      continue;
    }
    if (break_pending_ && !pic_.any_in_service()) {
      break_pending_ = false;
      Registers regs;
      cpu_.interrupt(kSignalBreak, regs);
      continue;
    }
    return;
  }
}

// ---- time and devices ----

void Machine::raise_timer() {
  if (owed_ticks_ > 0 && !pic_.requested(0)) {
    pic_.raise(0);
    --owed_ticks_;
  }
}

void Machine::take_ticks() {
  const uint64_t due = timer_.take_due(clock_.now_ns());
  if (due == 0) return;
  owed_ticks_ += due;
  raise_timer();
  on_host_tick();
}

// Every timer tick the host side is looked at even while the main line is
// busy: the caller's Ctrl-K or a hang-up must not wait for the next idle.
// In idle the wait itself watches the host.
void Machine::on_host_tick() {
  if (!in_idle_) {
    if (link_) link_->pump();
    uart_.service();
    take_console_input();
  }
  render();
  take_signals();
}

// Every signal that ends a process becomes a Ctrl-Break, so the session ends
// through the program's own path.
void Machine::take_signals() {
  if (signals_ && signals_->take()) {
    end_requested_ = true;
    request_break();
  }
  take_hang_up();
}

// So does a caller who closes a line without a modem (a socket, a pipe):
// that is a hang-up for good, and the node is free again at once instead of
// after the carrier watch's five seconds.
void Machine::take_hang_up() {
  if (!caller_gone_ && link_ && link_->caller_gone()) {
    caller_gone_ = true;
    log_->line("the caller closed the line");
    request_break();
  }
}

void Machine::poll_devices() {
  countdown_ = poll_interval_;
  uart_.service();
  take_ticks();
}

void Machine::take_console_input() {
  if (!console_ || console_suspended_) return;
  host::ConsoleInput input = console_->take_input();
  for (const host::Key& key : input.keys) keyboard_.press(key);
  if (input.ctrl_break) request_break();
}

void Machine::render() {
  if (!console_ || console_suspended_) return;
  if (video_.generation() == rendered_generation_) return;
  rendered_generation_ = video_.generation();
  console_->render(video_.screen());
}

// The BIOS's INT 8: counts the tick (rolling over at midnight) and ends the
// interrupt at the 8259.
void Machine::bios_timer_tick(Registers&) {
  if (++bios_ticks_ >= Timer::kTicksPerDay) {
    bios_ticks_ = 0;
    bios_midnight_ = 1;
  }
  pic_.write(Pic::kCommandPort, Pic::kNonSpecificEoi);
}

// The time an idle machine wakes at without host input: the next tick, or
// the ticks a waiting loop asked to sleep through (never past the DOS
// clock's next minute), or earlier when asked.
uint64_t Machine::wake_time(uint64_t wake_by_ns) const {
  const uint64_t link_due = link_ ? link_->due_ns() : UINT64_MAX;
  uint64_t tick = timer_.next_tick_ns();
  if (idle_for_ticks_ > 1) {
    tick = std::max(
        tick, std::min(timer_.tick_after_next_ns(idle_for_ticks_ - 1), clock_.next_minute_ns()));
  }
  return std::min({wake_by_ns, link_due, tick});
}

// Waits on the host until a descriptor is ready or the wake time comes.
// Returns whether the host has something to look at now (input, a signal);
// false at once when the link's writing moved the UART on.
bool Machine::wait_on_host(uint64_t wake_by_ns) {
  if (link_) {
    link_->drain(0);  // what is ready for the caller goes out first
    // The room that made lets the UART move on (more bytes out, CTS back):
    // a loop polling it goes on now, not when the timer next has work.
    if (uart_.service() || has_deliverable()) return false;
  }
  render();
  std::vector<pollfd> fds;
  if (link_) link_->add_poll_fds(fds);
  if (console_ && !console_suspended_) console_->add_poll_fds(fds);
  if (signals_) fds.push_back(pollfd{signals_->fd(), POLLIN, 0});
  const uint64_t now = clock_.now_ns();
  const uint64_t wake = wake_time(wake_by_ns);
  int timeout_ms = wake > now ? static_cast<int>((wake - now + 999'999) / 1'000'000) : 0;
  // poll's own timeout runs late by a thousandth of its length: a door
  // sleeping a minute to the DOS clock's next one would end a caller's time
  // 60 ms late. The wake timer is exact.
  const bool timed = timeout_ms > 0 && wake_timer_.arm_at(wake);
  if (timed) {
    fds.push_back(pollfd{wake_timer_.fd(), POLLIN, 0});
    timeout_ms = -1;
  }
  const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
  const int woken = timed && (fds.back().revents & POLLIN) ? 1 : 0;
  return ready > woken || (ready < 0 && errno == EINTR);  // a signal: look at the host now
}

// The link has work of its own now (a held key sequence to give up on).
bool Machine::link_is_due() const {
  return link_ && clock_.now_ns() >= link_->due_ns();
}

// Host input is looked at before the machine halts, so a halt never sleeps
// on bytes that have already arrived. Returns whether the UART moved on.
bool Machine::take_host_input() {
  if (link_) link_->pump();
  const bool moved = uart_.service();
  take_console_input();
  take_signals();
  return moved;
}

void Machine::make_console() {
  if (!console_factory_) return;
  auto factory = std::move(console_factory_);
  console_factory_ = nullptr;
  attach_console(factory());
}

bool Machine::has_console() {
  make_console();
  return console_ != nullptr;
}

// Something happened when an interrupt can be delivered, a key came, or the
// UART moved on by itself (bytes out or in, a modem line): a loop that polls
// its registers looks again at once rather than after the next tick.
void Machine::idle(uint64_t wake_by_ns) {
  make_console();
  const bool interrupts_were_on = cpu_.interrupts_enabled();
  cpu_.set_interrupt_flag(true);  // HLT with interrupts off would never wake
  in_idle_ = true;
  const size_t keys_before = keyboard_.pending();
  bool moved = uart_.service();
  take_ticks();
  const auto nothing_happened = [&] {
    return !moved && !has_deliverable() && keyboard_.pending() == keys_before;
  };
  if (nothing_happened()) {
    if (clock_.is_virtual()) {
      // Nothing moves on its own in a virtual world: once the scripted host
      // has nothing to give, time goes on to the wake time, or to the moment
      // the world acts.
      moved = take_host_input();
      if (nothing_happened()) {
        clock_.skip_to(wake_time(wake_by_ns));
        take_host_input();
      }
    } else if (wait_on_host(wake_by_ns) || link_is_due()) {
      take_host_input();
    }
    uart_.service();
    take_ticks();
  }
  in_idle_ = false;
  deliver();
  cpu_.set_interrupt_flag(interrupts_were_on);
  countdown_ = poll_interval_;
}

void Machine::idle_for_ticks(uint32_t ticks) {
  idle_for_ticks_ = sleeps_through_ticks_ ? ticks : 0;
  idle();
  idle_for_ticks_ = 0;
}

// INT 15h, the AT BIOS's system services; function 86h waits CX:DX
// microseconds with the processor halted (interrupts go on meanwhile).
void Machine::bios_system_service(Registers& regs) {
  if (regs.ah() != 0x86) {
    regs.fail(0x86);
    return;
  }
  const uint64_t micros = (static_cast<uint64_t>(regs.cx) << 16) | regs.dx;
  const uint64_t deadline = clock_.now_ns() + micros * 1000;
  const bool saved = cpu_.interrupts_enabled();
  while (clock_.now_ns() < deadline) idle(deadline);
  cpu_.set_interrupt_flag(saved);
  regs.carry = false;
}

void Machine::wait_for_key() {
  const bool saved = cpu_.interrupts_enabled();
  while (!keyboard_.has_key()) idle();
  cpu_.set_interrupt_flag(saved);
}

uint8_t Machine::peek(uint16_t segment, uint16_t offset) const {
  if (segment != kBiosDataSegment) return 0;
  if (offset >= kTickCountOffset && offset < kTickCountOffset + 4) {
    return static_cast<uint8_t>(bios_ticks_ >> (8 * (offset - kTickCountOffset)));
  }
  if (offset == kMidnightOffset) return bios_midnight_;
  return 0;
}

// ---- heap ----

void* Machine::allocate(size_t bytes) {
  if (allocations_left_ == 0) return nullptr;
  if (allocations_left_ > 0) --allocations_left_;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void Machine::release(void* block) {
  std::free(block);
}

// ---- the sysop, the shell, the end ----

// The caller's bytes and the timer keep flowing while the sysop's shell
// runs; a shell's end cannot be polled for, so no wait is longer than 50 ms.
// False once a signal has asked the door to end (a Ctrl-C is the shell's).
bool Machine::keep_going_beside_shell(std::span<const pollfd> also_wait_for) {
  std::vector<pollfd> fds(also_wait_for.begin(), also_wait_for.end());
  if (link_) link_->add_poll_fds(fds);
  const uint64_t now = clock_.now_ns();
  const uint64_t next = timer_.next_tick_ns();
  const int timeout_ms = next > now ? static_cast<int>((next - now + 999'999) / 1'000'000) : 0;
  ::poll(fds.data(), fds.size(), std::min(timeout_ms, 50));
  if (link_) link_->pump();
  uart_.service();
  take_ticks();
  take_hang_up();
  deliver();
  if (signals_) signals_beside_shell_ |= signals_->take();
  return (signals_beside_shell_ & ~host::SignalTrap::kInterrupt) == 0;
}

// The child runs with interrupts enabled, as under DOS, so the door's
// handlers take the caller's bytes and the ticks meanwhile.
int Machine::run_command(const char* command) {
  if (!console_) return -1;
  const bool interrupts_were_on = cpu_.interrupts_enabled();
  cpu_.set_interrupt_flag(true);
  console_suspended_ = true;
  signals_beside_shell_ = 0;
  const int status = console_->run_shell(
      command, [this](std::span<const pollfd> fds) { return keep_going_beside_shell(fds); });
  console_suspended_ = false;
  cpu_.set_interrupt_flag(interrupts_were_on);
  rendered_generation_ = ~0ULL;
  render();
  // A Ctrl-C typed in the shell was the shell's; a request to end stays.
  if (signals_) signals_beside_shell_ |= signals_->take();
  if (signals_beside_shell_ & ~host::SignalTrap::kInterrupt) {
    end_requested_ = true;
    request_break();
  }
  return status;
}

void Machine::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  render();
  // A caller who still reads takes the last bytes in a moment; one who has
  // stopped must not hold off a request to end for long.
  if (link_) link_->drain(end_requested_ ? kEndRequestDrainMs : kDrainMs);
  uart_.attach(nullptr);
  link_.reset();
  console_.reset();
  log_->set_console_terminal(-1);
  if (exit_code_ >= 0) {
    log_->line((log_at_exit_.empty() ? std::string("end") : log_at_exit_) + ", exit code " +
               std::to_string(exit_code_));
  }
  log_->flush();  // while SIGPIPE is still ignored
  dos_.files().close_all();
  signals_.reset();
}

// As DOS does at a program's end, every file the program left open is
// closed, its streams included.
void Machine::terminate(int code) {
  exit_code_ = code;
  if (terminator_) terminator_(code);
  shutdown();
  while (!streams_.empty()) std::fclose(streams_.back());
  std::exit(code);
}

}  // namespace pc
