// The mode of a terminal as tests check it: raw is no echo, no line editing
// and no signals from keys.
#pragma once

#include <termios.h>

namespace testing_support {

// Whether the terminal on `fd` is raw: echo, canonical input and the
// signal keys all off.
inline bool is_raw(int fd) {
  termios mode{};
  ::tcgetattr(fd, &mode);
  return (mode.c_lflag & (ECHO | ICANON | ISIG)) == 0;
}

}  // namespace testing_support
