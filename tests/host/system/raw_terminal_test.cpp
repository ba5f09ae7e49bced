// Tests of the raw terminal: raw while it lives, restored as it was found,
// given back and taken again around a stop; and the mode a terminal is left
// in when a console ends: a cooked one as it was, a raw one cooked.
#include "host/system/raw_terminal.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/terminal_mode.h"

namespace {

using testing_support::is_raw;

TEST(RawTerminal, RestoresTheTerminalAsFound) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ::tcgetattr(slave, &before);
  {
    host::RawTerminal raw(slave);
    ASSERT_TRUE(raw.active());
    termios during{};
    ::tcgetattr(slave, &during);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
  }
  termios after{};
  ::tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  ::close(master);
  ::close(slave);
}

// A shell that stops the process puts its own mode on the terminal; the
// process, continued, makes it raw again.
TEST(RawTerminal, IsGivenBackForAStopAndTakenAgainAfterIt) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios found{};
  ::tcgetattr(slave, &found);
  {
    host::RawTerminal terminal(slave);
    terminal.suspend();
    EXPECT_FALSE(is_raw(slave));
    EXPECT_FALSE(terminal.active());
    ::tcsetattr(slave, TCSANOW, &found);  // what the shell does meanwhile
    terminal.resume();
    EXPECT_TRUE(is_raw(slave));
    EXPECT_TRUE(terminal.active());
  }
  EXPECT_FALSE(is_raw(slave));
  ::close(master);
  ::close(slave);
}

TEST(TerminalMode, ARawTerminalIsLeftCookedAndACookedOneAsFound) {
  termios cooked{};
  cooked.c_lflag = ICANON | ECHO | ISIG;
  cooked.c_oflag = OPOST;
  const termios left = host::mode_to_leave(cooked);
  EXPECT_EQ(left.c_lflag, cooked.c_lflag);
  EXPECT_EQ(left.c_oflag, cooked.c_oflag);

  termios raw = cooked;
  ::cfmakeraw(&raw);
  const termios fixed = host::mode_to_leave(raw);
  EXPECT_EQ(fixed.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
  EXPECT_EQ(fixed.c_oflag & (OPOST | ONLCR), static_cast<tcflag_t>(OPOST | ONLCR));
  EXPECT_EQ(fixed.c_iflag & ICRNL, static_cast<tcflag_t>(ICRNL));
}

}  // namespace
