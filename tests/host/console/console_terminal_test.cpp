// Tests of the console's terminal: who gets one when none is named; a
// terminal never left in raw mode, whatever the order in which doors end;
// a terminal that stops reading, which the console never waits for; and a
// terminal of fewer than 25 rows, whose top rows give way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/console/console_choice.h"
#include "host/console/curses_console.h"
#include "tests/support/hang_guard.h"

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

// A terminal for consoles: a pseudo-terminal whose other end the test reads.
class ConsoleTerminal : public ::testing::Test {
 protected:
  ConsoleTerminal() {
    ::setenv("TERM", "xterm", 1);
    ::openpty(&master_, &slave_, nullptr, nullptr, nullptr);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~ConsoleTerminal() override {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  std::string device() const { return ::ptsname(master_); }
  // What curses wrote is read away, so that it never fills the terminal.
  void drain() { read_all(); }
  std::string read_all() {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(master_, buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
  }

  int master_ = -1, slave_ = -1;
};

// Two doors' consoles on one terminal, ended in either order.
class TwoConsoles : public ConsoleTerminal, public ::testing::WithParamInterface<bool> {};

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

host::Screen screen_saying(const std::string& text) {
  host::Screen screen;
  for (size_t i = 0; i < text.size(); ++i) screen.at(0, static_cast<int>(i)).ch = text[i];
  return screen;
}

// A sysop's terminal that takes nothing (a stalled SSH session, Scroll Lock
// on a Linux console) held the door in write() for good. The console goes
// on at once, keeps no backlog, and shows the latest screen once the
// terminal reads again.
TEST_F(ConsoleTerminal, ATerminalThatStopsReadingNeverHoldsTheConsole) {
  host::CursesConsole console(device());
  {
    testing_support::HangGuard guard(std::chrono::seconds(30));
    for (int i = 1; i <= 3000; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "screen %05d", i);
      console.render(screen_saying(text));
    }
    console.render(screen_saying("=== LATEST ==="));  // every cell unlike the screens before
  }
  std::string shown;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (shown.find("=== LATEST ===") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    shown += read_all();
    console.take_input();  // the door's next look: what waits goes on
  }
  EXPECT_NE(shown.find("=== LATEST ==="), std::string::npos);
  // A few screens' worth, not three thousand.
  EXPECT_LT(shown.size(), 64u * 1024u);
}

// The sysop's SSH session closes: the terminal is readable for ever with
// nothing to read, and a console that still waited on it would wake the
// door again and again.
TEST_F(ConsoleTerminal, ATerminalThatHungUpIsNoLongerWaitedOn) {
  host::CursesConsole console(device());
  drain();
  ::close(slave_);
  slave_ = -1;
  ::close(master_);
  master_ = -1;
  EXPECT_TRUE(console.take_input().keys.empty());
  std::vector<pollfd> fds;
  console.add_poll_fds(fds);
  EXPECT_TRUE(fds.empty());
}

void resize(int fd, unsigned short rows, unsigned short columns) {
  winsize size{rows, columns, 0, 0};
  ::ioctl(fd, TIOCSWINSZ, &size);
}

// The status rows stay in sight on the usual 24-row terminal, and on any
// smaller one; a larger terminal shows the whole screen.
TEST_F(ConsoleTerminal, TheTopRowsGiveWayOnATerminalOfFewerThan25Rows) {
  resize(master_, 24, 80);
  host::CursesConsole console(device());
  EXPECT_EQ(console.top_row(), 1);
  resize(master_, 30, 100);
  console.redraw();
  EXPECT_EQ(console.top_row(), 0);
  resize(master_, 12, 40);
  console.redraw();
  EXPECT_EQ(console.top_row(), 13);
  drain();
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoConsoles, ::testing::Bool(), [](const auto& info) {
  return info.param ? "FirstEndsFirst" : "LastEndsFirst";
});

}  // namespace
