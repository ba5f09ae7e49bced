/*
 * Switches a terminal into raw mode for the object's lifetime; restore puts the saved settings
 * back once, whether called directly or by the destructor.
 */
#include "host/raw_terminal.h"

#include <unistd.h>

namespace host {

RawTerminal::RawTerminal(int fd) : fd_(fd) {
  if (!::isatty(fd_) || ::tcgetattr(fd_, &saved_) != 0) return;
  termios raw = saved_;
  ::cfmakeraw(&raw);
  // A read waits for at least one byte and has no timer.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(fd_, TCSANOW, &raw) == 0) active_ = true;
}

RawTerminal::~RawTerminal() {
  restore();
}

void RawTerminal::restore() {
  if (!active_) return;
  ::tcsetattr(fd_, TCSANOW, &saved_);
  active_ = false;
}

}  // namespace host
