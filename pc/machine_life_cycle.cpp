// The machine's life cycle beside its work: the C library's heap, the
// sysop's shell with the caller's line and the clock kept going, and the
// end of the program, which gives every host resource back.
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc {

namespace {
// How long the last bytes may wait for the caller to take them as the door
// ends: a while, and a moment when a signal asked it to end.
constexpr int kDrainMs = 3000;
constexpr int kEndRequestDrainMs = 250;
}  // namespace

// The heap keeps every block it gave out, as DOS's memory arena does: a
// block the program holds on to for the whole run stays the machine's
// (however the program keeps its pointer, or an optimiser drops it), and
// goes back at the program's end.
void* Machine::allocate(size_t bytes) {
  if (allocations_left_ == 0) return nullptr;
  if (allocations_left_ > 0) --allocations_left_;
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block) heap_blocks_.insert(block);
  return block;
}

void Machine::release(void* block) {
  if (heap_blocks_.erase(block) != 0) std::free(block);
}

void Machine::free_heap() {
  for (void* block : heap_blocks_) std::free(block);
  heap_blocks_.clear();
}

// The caller's bytes and the timer keep flowing while the sysop's shell
// runs; a shell's end cannot be polled for, so no wait is longer than 50 ms.
// False once a signal has asked the door to end (a Ctrl-C is the shell's).
bool Machine::keep_going_beside_shell(std::span<const pollfd> also_wait_for) {
  std::vector<pollfd> fds(also_wait_for.begin(), also_wait_for.end());
  if (link_) link_->add_poll_fds(fds);
  ::poll(fds.data(), fds.size(), std::min(ms_until(timer_.next_tick_ns()), 50));
  if (link_) link_->pump();
  uart_.service();
  take_ticks();
  take_hang_up();
  deliver();
  if (signals_) signals_beside_shell_ |= signals_->take();
  return (signals_beside_shell_ & host::SignalTrap::kEndRequestsBesideShell) == 0;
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
  if (signals_beside_shell_ & host::SignalTrap::kEndRequestsBesideShell) {
    end_requested_ = true;
    request_break();
  }
  // Stopped and continued meanwhile: whoever had the terminals while the
  // door was stopped may have changed their modes.
  if (signals_beside_shell_ & host::SignalTrap::kContinue) take_host_back();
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
    std::string line = log_at_exit_.empty() ? std::string("end") : log_at_exit_;
    if (!log_at_exit_note_.empty()) line += ", " + log_at_exit_note_;
    log_->line(line + ", exit code " + std::to_string(exit_code_));
  }
  log_->flush();
  dos_.files().close_all();
  // The signal trap stays until the process has gone: a signal that came
  // now would otherwise end it after its end line, as the kernel ends one.
}

// As DOS does at a program's end, every file the program left open is
// closed, its streams included.
void Machine::terminate(int code) {
  exit_code_ = code;
  if (terminator_) terminator_(code);
  shutdown();
  while (!streams_.empty()) std::fclose(streams_.back());
  free_heap();
  std::exit(code);
}

}  // namespace pc
