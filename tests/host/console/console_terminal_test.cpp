// Tests of the console's terminal: who gets one when none is named, and a
// terminal never left in raw mode, whatever the order in which doors end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "host/console/console_choice.h"
#include "host/console/curses_console.h"

namespace {

using Kind = host::ConsoleChoice::Kind;

TEST(ConsoleChoice, ARemoteSessionHasNoConsoleUnlessOneIsNamed) {
  EXPECT_EQ(host::resolve_console_choice({}, false).kind, Kind::kNone);
  EXPECT_EQ(host::resolve_console_choice(host::parse_console_choice("tty"), false).kind,
            Kind::kTty);
  EXPECT_EQ(host::resolve_console_choice(host::parse_console_choice("/dev/pts/9"), false).device,
            "/dev/pts/9");
  EXPECT_EQ(host::resolve_console_choice(host::parse_console_choice("none"), true).kind,
            Kind::kNone);
}

// The automatic choice for a local session: the controlling terminal if the
// process has one. Run in a child whose controlling terminal is a fresh
// pseudo-terminal, and in one without any.
TEST(ConsoleChoice, ALocalSessionTakesTheControllingTerminal) {
  EXPECT_EXIT(
      {
        int master = -1;
        if (::forkpty(&master, nullptr, nullptr, nullptr) == 0) {
          std::_Exit(host::resolve_console_choice({}, true).kind == Kind::kTty ? 0 : 1);
        }
        int status = 0;
        ::wait(&status);
        std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        ::setsid();  // no controlling terminal at all
        std::_Exit(host::resolve_console_choice({}, true).kind == Kind::kNone ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

bool is_raw(int fd) {
  termios mode{};
  ::tcgetattr(fd, &mode);
  return (mode.c_lflag & (ICANON | ECHO)) == 0;
}

// Two doors' consoles on one terminal, ended in either order.
class TwoConsoles : public ::testing::TestWithParam<bool> {
 protected:
  TwoConsoles() {
    ::setenv("TERM", "xterm", 1);
    ::openpty(&master_, &slave_, nullptr, nullptr, nullptr);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~TwoConsoles() override {
    ::close(slave_);
    ::close(master_);
  }
  std::string device() const { return ::ptsname(master_); }
  // What curses wrote is read away, so that it never fills the terminal.
  void drain() {
    char buffer[4096];
    while (::read(master_, buffer, sizeof buffer) > 0) {
    }
  }

  int master_ = -1, slave_ = -1;
};

TEST_P(TwoConsoles, TheTerminalIsNeverLeftRaw) {
  ASSERT_FALSE(is_raw(slave_));
  auto first = std::make_unique<host::CursesConsole>(device());
  drain();
  auto second = std::make_unique<host::CursesConsole>(device());  // finds it raw
  drain();
  EXPECT_TRUE(is_raw(slave_));
  if (GetParam()) {
    first.reset();
    drain();
    second.reset();
  } else {
    second.reset();
    drain();
    first.reset();
  }
  drain();
  EXPECT_FALSE(is_raw(slave_));
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoConsoles, ::testing::Bool(), [](const auto& info) {
  return info.param ? "FirstEndsFirst" : "LastEndsFirst";
});

}  // namespace
