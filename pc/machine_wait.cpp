// The machine's halt: idle delivers what is pending and otherwise sleeps in
// the host's poll until the caller, a console, a signal or the timer's next
// work wakes it; and what it takes from the host on waking and on every
// tick (the link, the consoles' keys, signals, a closed line).
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "pc/machine.h"

namespace pc {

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
// through the program's own path. A stop from the terminal or the shell is
// job control as a curses program does it: the host's terminals given back
// as found, the process stopped, and on its continuing (SIGCONT, which the
// shell's fg sends) the modes set again and the console drawn anew.
void Machine::take_signals() {
  take_hang_up();
  // While the sysop's shell runs, the terminal is the shell's, and the
  // shell's wait takes the signals itself (keep_going_beside_shell).
  if (console_suspended_) return;
  const int caught = signals_ ? signals_->take() : 0;
  if (caught & host::SignalTrap::kEndRequests) {
    end_requested_ = true;
    request_break();
  }
  // A door on its way out does not stop: it ends first.
  if ((caught & host::SignalTrap::kStop) && !end_requested_) {
    stop_for_job_control();
  } else if (caught & host::SignalTrap::kContinue) {
    take_host_back();
  }
  if ((caught & host::SignalTrap::kResize) && console_) console_->redraw();
}

void Machine::stop_for_job_control() {
  if (link_) link_->suspend();
  if (console_) console_->suspend();
  signals_->stop_process();
  take_host_back();
  // The stop's SIGCONT has been answered already.
  if (signals_->take() & host::SignalTrap::kEndRequests) {
    end_requested_ = true;
    request_break();
  }
}

void Machine::take_host_back() {
  if (link_) link_->resume();
  if (console_) console_->resume();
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

// The time an idle machine wakes at without host input: the next tick, or
// the ticks a waiting loop asked to sleep through (never past the DOS
// clock's next minute), or earlier when asked.
uint64_t Machine::wake_time(uint64_t wake_by_ns) const {
  const uint64_t link_due = link_ ? link_->due_ns() : UINT64_MAX;
  const uint64_t console_due = console_ ? console_->due_ns() : UINT64_MAX;
  uint64_t tick = timer_.next_tick_ns();
  if (idle_for_ticks_ > 1) {
    tick = std::max(
        tick, std::min(timer_.tick_after_next_ns(idle_for_ticks_ - 1), clock_.next_minute_ns()));
  }
  return std::min({wake_by_ns, link_due, console_due, tick});
}

int Machine::ms_until(uint64_t ns) const {
  const uint64_t now = clock_.now_ns();
  return ns > now ? static_cast<int>((ns - now + 999'999) / 1'000'000) : 0;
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
  std::vector<pollfd>& fds = poll_fds_;
  fds.clear();
  if (link_) link_->add_poll_fds(fds);
  if (console_ && !console_suspended_) console_->add_poll_fds(fds);
  if (signals_) fds.push_back(pollfd{signals_->fd(), POLLIN, 0});
  const uint64_t wake = wake_time(wake_by_ns);
  int timeout_ms = ms_until(wake);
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

// The link or a console has work of its own now (a held key sequence to
// give up on, a silent watcher to turn away).
bool Machine::host_is_due() const {
  const uint64_t now = clock_.now_ns();
  return (link_ && now >= link_->due_ns()) || (console_ && now >= console_->due_ns());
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
    } else if (wait_on_host(wake_by_ns) || host_is_due()) {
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

}  // namespace pc
