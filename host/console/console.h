// The sysop's console: shows the PC's screen and gives the PC its keys.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "host/console/screen.h"

namespace host {

// A key as the BIOS keyboard reports it: extended keys have character 0.
struct Key {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool operator==(const Key&) const = default;
};

struct ConsoleInput {
  std::vector<Key> keys;
  bool ctrl_break = false;
};

class Console {
 public:
  virtual ~Console() = default;

  // Brings the console up to date with the screen; shows only what changed.
  virtual void render(const Screen& screen) = 0;
  virtual void beep() = 0;
  // Keys typed since the last call; never blocks.
  virtual ConsoleInput take_input() = 0;
  virtual void add_poll_fds(std::vector<pollfd>& fds) const = 0;

  // The terminal this console draws on; -1 when there is none.
  virtual int terminal_fd() const = 0;

  // What the machine does while a sysop's shell runs: waits for the given
  // descriptors or its own, at most until its next timer tick, and keeps the
  // caller's line and the timer going. False once the door has been asked to
  // end (a signal): a console that need not wait for its shell stops then.
  using KeepGoing = std::function<bool(std::span<const pollfd> also_wait_for)>;
  // Runs the command interpreter for the sysop on this console's terminal:
  // `command` through it, or an interactive one when null. Calls
  // `keep_going` until it ends. Its exit status, or -1 when none can run.
  virtual int run_shell(const char* command, const KeepGoing& keep_going) = 0;

  // Job control: the terminal given back as it was found before the process
  // stops, and taken again once it continues (its modes set again, the whole
  // screen drawn anew, since the shell has had the terminal meanwhile).
  virtual void suspend() {}
  virtual void resume() {}
  // The whole screen drawn anew: the terminal's size has changed.
  virtual void redraw() {}
  // The time, on the machine's clock, at which the console has work of its
  // own to do without anything arriving (a watcher that has kept silent too
  // long); UINT64_MAX when it has none.
  virtual uint64_t due_ns() const { return UINT64_MAX; }
};

}  // namespace host
