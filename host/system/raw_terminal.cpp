/*
 * Switches a terminal to raw mode, one byte per read, and back to the mode it was found in. resume
 * and suspend toggle between those modes while the object lives. mode_to_leave turns a found mode
 * back into a cooked one when it was raw.
 */
#include "host/system/raw_terminal.h"

#include <unistd.h>

#include "host/system/fd.h"

namespace host {

termios raw_mode_of(const termios& found) {
  termios raw = found;
  ::cfmakeraw(&raw);
  // With VMIN 1 and VTIME 0 a read waits for at least one byte and has no inter-byte timer.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

RawTerminal::RawTerminal(int fd) : fd_(fd) {
  if (!::isatty(fd_) || ::tcgetattr(fd_, &saved_) != 0) return;
  taken_ = true;
  resume();
}

RawTerminal::~RawTerminal() {
  suspend();
}

void RawTerminal::suspend() {
  if (!active_) return;
  retry_on_eintr([&] { return ::tcsetattr(fd_, TCSANOW, &saved_); });
  active_ = false;
}

void RawTerminal::resume() {
  if (!taken_) return;
  const termios raw = raw_mode_of(saved_);
  active_ = retry_on_eintr([&] { return ::tcsetattr(fd_, TCSANOW, &raw); }) == 0;
}

termios mode_to_leave(const termios& found) {
  // Both line editing and echo being off is taken as raw; either one on means the mode is kept as
  // found.
  const bool raw = (found.c_lflag & (ICANON | ECHO)) == 0;
  if (!raw) return found;
  termios cooked = found;
  cooked.c_iflag |= BRKINT | ICRNL | IXON;
  cooked.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);
  cooked.c_oflag |= OPOST | ONLCR;
  cooked.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | ISIG | IEXTEN;
  return cooked;
}

}  // namespace host
