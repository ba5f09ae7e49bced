// A terminal in raw mode (no echo, no line editing, no signals, no output
// processing) for as long as the object lives; restored as it was found.
// And the mode in which a console leaves its terminal.
#pragma once

#include <termios.h>

namespace host {

// The raw mode of a terminal found as `found`: cfmakeraw's, one byte at a
// time.
termios raw_mode_of(const termios& found);

class RawTerminal {
 public:
  // Does nothing when `fd` is not a terminal.
  explicit RawTerminal(int fd);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  bool active() const { return active_; }
  // The mode as found, for a while (the process is about to stop)...
  void suspend();
  // ...and raw again: a shell that stopped and continued the process has
  // put its own mode back meanwhile.
  void resume();

 private:
  int fd_;
  termios saved_{};
  bool taken_ = false;  // the terminal was put in raw mode
  bool active_ = false;
};

// The mode to leave a console's terminal in, given the mode it was found in:
// as found, unless that was raw (another door's console, still running or
// gone without restoring it); then cooked, as a shell expects. So the
// terminal is never left raw, whatever the order in which doors end.
termios mode_to_leave(const termios& found);

}  // namespace host
