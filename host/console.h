// The sysop's console: shows the PC's screen and gives the PC its keys.
#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

#include "host/screen.h"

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

  // Gives the terminal to a child program and takes it back afterwards.
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // The terminal a child program runs on; -1 when there is none.
  virtual int terminal_fd() const = 0;
};

}  // namespace host
