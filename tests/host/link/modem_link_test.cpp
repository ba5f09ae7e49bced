// Tests of the virtual modem (its modes given back around a stop), the link
// choice (from the environment or a DOOR32.SYS) and which descriptor is the
// caller's line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/link/fd_link.h"
#include "host/link/link_choice.h"
#include "host/system/raw_terminal.h"
#include "tests/support/terminal_mode.h"

namespace {

using testing_support::is_raw;

struct SocketPair {
  SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds); }
  ~SocketPair() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  int fds[2] = {-1, -1};
};

TEST(ModemLink, CarrierDropsWhenThePeerHangsUp) {
  SocketPair pair;
  host::ModemLink link(pair.fds[0], pair.fds[0], host::FdLink::Protocol::kRaw, true);
  EXPECT_TRUE(link.modem_status().dcd);
  EXPECT_TRUE(link.modem_status().cts);
  EXPECT_FALSE(link.modem_status().dsr);  // no modem behind it
  ::shutdown(pair.fds[1], SHUT_WR);
  link.pump();
  EXPECT_FALSE(link.modem_status().dcd);
}

// The caller's own closing is a hang-up for good; the door's dropping DTR
// is not the caller leaving, not even once DTR is up again.
TEST(ModemLink, TheCallerHasGoneOnceTheLineIsClosedFromTheOtherEnd) {
  SocketPair pair;
  host::ModemLink link(pair.fds[0], pair.fds[0], host::FdLink::Protocol::kRaw, true);
  link.pump();
  EXPECT_FALSE(link.caller_gone());
  ::shutdown(pair.fds[1], SHUT_WR);
  link.pump();
  EXPECT_TRUE(link.caller_gone());
}

TEST(ModemLink, TheCallerHasGoneWhenOutputIsRefused) {
  ::signal(SIGPIPE, SIG_IGN);  // as the program does
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const int null = ::open("/dev/null", O_RDONLY);
  host::ModemLink link(null, fds[1], host::FdLink::Protocol::kRaw, false);
  ::close(fds[0]);
  link.write_byte('x');
  link.drain(100);
  EXPECT_TRUE(link.caller_gone());
  ::close(fds[1]);
  ::close(null);
}

bool non_blocking(int fd) {
  return (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

// A shell that stops the door (SIGTSTP, then fg) puts its own mode on the
// caller's terminal and clears O_NONBLOCK: the caller's Enter came as LF,
// keys echoed twice, and Ctrl-\ killed the door. The link gives its modes
// back for the stop and sets them again once the door continues.
TEST(ModemLink, GivesItsModesBackForAStopAndSetsThemAgainAfterIt) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios found{};
  ::tcgetattr(slave, &found);
  const int found_flags = ::fcntl(slave, F_GETFL);
  {
    host::ModemLink link(slave, slave, host::FdLink::Protocol::kRaw, false,
                         std::make_unique<host::RawTerminal>(slave));
    ASSERT_TRUE(is_raw(slave) && non_blocking(slave));
    link.suspend();
    EXPECT_FALSE(is_raw(slave));
    EXPECT_FALSE(non_blocking(slave));
    ::tcsetattr(slave, TCSANOW, &found);  // the shell's doing meanwhile
    ::fcntl(slave, F_SETFL, found_flags);
    link.resume();
    EXPECT_TRUE(is_raw(slave));
    EXPECT_TRUE(non_blocking(slave));
  }
  EXPECT_FALSE(is_raw(slave));
  EXPECT_FALSE(non_blocking(slave));
  ::close(master);
  ::close(slave);
}

TEST(ModemLink, HangingUpByDtrIsNotTheCallerLeaving) {
  SocketPair pair;
  host::ModemLink link(pair.fds[0], pair.fds[0], host::FdLink::Protocol::kRaw, true);
  link.set_modem_control(false, false);
  link.set_modem_control(true, true);
  link.pump();
  EXPECT_FALSE(link.caller_gone());
}

TEST(ModemLink, DroppingDtrHangsUpAndLaterBytesNeverArrive) {
  SocketPair pair;
  host::ModemLink link(pair.fds[0], pair.fds[0], host::FdLink::Protocol::kRaw, true);
  for (char c : std::string("bye")) link.write_byte(static_cast<uint8_t>(c));
  link.set_modem_control(false, false);
  EXPECT_FALSE(link.modem_status().dcd);
  link.set_modem_control(true, true);
  for (char c : std::string("ATH1\r")) link.write_byte(static_cast<uint8_t>(c));
  link.drain(100);
  EXPECT_FALSE(link.modem_status().dcd);  // the call stays dropped
  char buffer[32];
  const ssize_t n = ::read(pair.fds[1], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "bye");
  EXPECT_EQ(::read(pair.fds[1], buffer, sizeof buffer), 0);  // and then end of file
}

TEST(ModemLink, CtsFollowsTheHostsRoomForOutput) {
  SocketPair pair;
  int size = 4096;
  ::setsockopt(pair.fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  host::ModemLink link(pair.fds[0], pair.fds[0], host::FdLink::Protocol::kRaw, true);
  size_t written = 0;
  while (link.writable() && written < 10'000'000) {
    link.write_byte('x');
    ++written;
  }
  EXPECT_FALSE(link.modem_status().cts);  // the peer reads nothing: the host is full
  char buffer[65536];
  while (::recv(pair.fds[1], buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
  }
  link.pump();
  EXPECT_TRUE(link.modem_status().cts);
}

TEST(LinkChoice, ParsesTheEnvironmentSetting) {
  using Kind = host::LinkChoice::Kind;
  EXPECT_EQ(host::parse_link_choice("")->kind, Kind::kStdio);
  EXPECT_EQ(host::parse_link_choice("stdio")->kind, Kind::kStdio);
  EXPECT_EQ(host::parse_link_choice("fd:5")->fd, 5);
  EXPECT_EQ(host::parse_link_choice("serial:/dev/ttyS0")->device, "/dev/ttyS0");
  for (const char* bad : {"fd:", "fd:x", "fd:-1", "serial:", "telnet", "fd:3x"}) {
    EXPECT_FALSE(host::parse_link_choice(bad).has_value()) << bad;
  }
}

TEST(LinkChoice, SocketLinkRefusesSomethingElse) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  host::LinkChoice choice{host::LinkChoice::Kind::kSocket, fds[0], ""};
  EXPECT_THROW(host::open_link(choice), std::runtime_error);
  ::close(fds[0]);
  ::close(fds[1]);
}

// Standard input or output on /dev/null (where the door puts one it was
// started without) reaches no caller; the other one is a terminal.
TEST(LinkChoice, StdioOnDevNullIsNoCallersLine) {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    const std::string which = fd == STDIN_FILENO ? "input" : "output";
    EXPECT_EXIT(
        {
          int master = -1;
          int slave = -1;
          if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) std::_Exit(2);
          ::dup2(slave, STDIN_FILENO);
          ::dup2(slave, STDOUT_FILENO);
          ::dup2(::open("/dev/null", O_RDWR), fd);
          try {
            host::open_link(host::LinkChoice{});
          } catch (const std::runtime_error& error) {
            std::fputs(error.what(), stderr);
            std::_Exit(0);
          }
          std::_Exit(1);
        },
        ::testing::ExitedWithCode(0),
        "standard " + which + " is /dev/null or was closed: no caller is there");
  }
}

struct Door32LinkCase {
  const char* name;
  int comm_type;
  long handle;
  bool chosen;
  host::LinkChoice::Kind kind;
};

class Door32Link : public ::testing::TestWithParam<Door32LinkCase> {};

TEST_P(Door32Link, CommTypeAndHandle) {
  const Door32LinkCase& c = GetParam();
  const auto choice = host::door32_link_choice(c.comm_type, c.handle);
  ASSERT_EQ(choice.has_value(), c.chosen);
  if (!c.chosen) return;
  EXPECT_EQ(choice->kind, c.kind);
  EXPECT_EQ(choice->fd, c.handle);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Door32Link,
    ::testing::Values(Door32LinkCase{"TelnetSocket", 2, 5, true, host::LinkChoice::Kind::kSocket},
                      Door32LinkCase{"SerialHandle", 1, 4, true,
                                     host::LinkChoice::Kind::kSerialHandle},
                      Door32LinkCase{"Local", 0, 0, false, {}},
                      Door32LinkCase{"NoCommType", -1, 5, false, {}},
                      Door32LinkCase{"NoHandle", 2, -1, false, {}},
                      Door32LinkCase{"HandleTooLarge", 2, 4'294'967'296L, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinkChoice, StandardErrorIsTheCallersLineWhenItSharesTheLink) {
  SocketPair pair;
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  host::LinkChoice socket{host::LinkChoice::Kind::kSocket, pair.fds[0], ""};
  const int socket_again = ::dup(pair.fds[0]);
  EXPECT_TRUE(host::is_callers_line(socket_again, socket));
  EXPECT_FALSE(host::is_callers_line(pipe_fds[1], socket));
  host::LinkChoice handle{host::LinkChoice::Kind::kSerialHandle, pipe_fds[1], ""};
  EXPECT_TRUE(host::is_callers_line(pipe_fds[0], handle));  // one pipe
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  host::LinkChoice serial{host::LinkChoice::Kind::kSerial, -1, ::ptsname(master)};
  EXPECT_TRUE(host::is_callers_line(slave, serial));
  EXPECT_FALSE(host::is_callers_line(pipe_fds[1], serial));
  for (int fd : {socket_again, pipe_fds[0], pipe_fds[1], master, slave}) ::close(fd);
}

}  // namespace
