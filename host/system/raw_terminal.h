// A terminal in raw mode (no echo, no line editing, no signals, no output
// processing) for as long as the object lives; restored as it was found.
// And the mode in which a console leaves its terminal.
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

// The mode to leave a console's terminal in, given the mode it was found in:
// as found, unless that was raw (another door's console, still running or
// gone without restoring it); then cooked, as a shell expects. So the
// terminal is never left raw, whatever the order in which doors end.
termios mode_to_leave(const termios& found);

}  // namespace host
