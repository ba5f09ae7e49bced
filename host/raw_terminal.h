// A terminal in raw mode (no echo, no line editing, no signals, no output
// processing) for as long as the object lives; restored as it was found.
#pragma once

#include <termios.h>

namespace host {

class RawTerminal {
 public:
  // Does nothing when `fd` is not a terminal.
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  bool active() const { return active_; }
  void restore();

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

}  // namespace host
