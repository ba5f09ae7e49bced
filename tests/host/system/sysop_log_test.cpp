// Tests of the sysop's log: a file's lines, standard error, the automatic
// choice, the wait until the log settles and while a console holds its
// terminal; a log that never waits for a FIFO, a pipe or a terminal that
// takes nothing, and says what it lost; and of telling lines apart.
#include "host/system/sysop_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "host/system/line_identity.h"
#include "tests/support/drop_files.h"
#include "tests/support/hang_guard.h"

namespace {

using host::LogChoice;
using host::SysopLog;
using testing_support::Scratch;

host::VirtualClock clock_at(int hour, int minute) {
  return host::VirtualClock(host::LocalTime{1994, 3, 1, 2, hour, minute, 5, 0});
}

LogChoice file(const std::string& path) {
  return LogChoice{LogChoice::Kind::kFile, path};
}

TEST(SysopLog, ParsesTheSetting) {
  EXPECT_EQ(host::parse_log_choice("").kind, LogChoice::Kind::kAutomatic);
  EXPECT_EQ(host::parse_log_choice("stderr").kind, LogChoice::Kind::kStderr);
  EXPECT_EQ(host::parse_log_choice("none").kind, LogChoice::Kind::kNone);
  EXPECT_EQ(host::parse_log_choice("/var/log/door.log").path, "/var/log/door.log");
}

TEST(SysopLog, AFileGetsOneLinePerMessageWithDateTimeAndNode) {
  Scratch dir;
  host::VirtualClock clock = clock_at(9, 30);
  {
    SysopLog log(clock, file("door.log"), nullptr);
    log.message("command paramameter DOOR.SYS\n");
    log.set_node("3");
    log.settle();
    log.message("\a\r\nERROR: Unable to open: ");  // a message in pieces, BEL and CR dropped
    log.message("DOOR.SYS");
    log.line("session end: carrier lost");
    log.message("  \n\xB3 box\n");  // code page 437 becomes UTF-8; blank lines are left out
  }
  EXPECT_EQ(dir.read("door.log"),
            "1994-03-01 09:30:05 node 3: command paramameter DOOR.SYS\n"
            "1994-03-01 09:30:05 node 3: ERROR: Unable to open: DOOR.SYS\n"
            "1994-03-01 09:30:05 node 3: session end: carrier lost\n"
            "1994-03-01 09:30:05 node 3: \u2502 box\n");
}

TEST(SysopLog, AFileIsAppendedToAndWaitingLinesKeepTheirTime) {
  Scratch dir;
  dir.write("door.log", "an earlier line\n");
  host::VirtualClock clock = clock_at(23, 59);
  SysopLog log(clock, file("door.log"), nullptr);
  log.line("first");
  clock.advance_ns(120'000'000'000ULL);
  log.settle();
  log.line("second");
  EXPECT_EQ(dir.read("door.log"),
            "an earlier line\n"
            "1994-03-01 23:59:05 node -: first\n"
            "1994-03-02 00:01:05 node -: second\n");
}

TEST(SysopLog, AFileThatCannotBeOpenedSaysSoOnStandardError) {
  Scratch dir;
  host::VirtualClock clock = clock_at(12, 0);
  ::testing::internal::CaptureStderr();
  {
    SysopLog log(clock, file("no/such/dir/door.log"), [] { return false; });
    log.line("hello");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "NODESEEK: NODESEEK_LOG: cannot open no/such/dir/door.log: No such file or "
            "directory\nNODESEEK: hello\n");
}

TEST(SysopLog, StandardErrorGetsMessagesAsTheyComeAndLinesOfTheirOwn) {
  host::VirtualClock clock = clock_at(12, 0);
  ::testing::internal::CaptureStderr();
  {
    SysopLog log(clock, LogChoice{LogChoice::Kind::kStderr, ""}, nullptr);
    log.message("CONFIURATION FILE NOT FOUND!");
    log.set_node("12");
    log.settle();
    log.line("end, exit code 2");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "CONFIURATION FILE NOT FOUND!\nNODESEEK node 12: end, exit code 2\n");
}

struct AutomaticCase {
  const char* name;
  bool stderr_is_callers_line;
  const char* expected;
};

class AutomaticLog : public ::testing::TestWithParam<AutomaticCase> {};

TEST_P(AutomaticLog, StandardErrorUnlessItIsTheCallersLine) {
  host::VirtualClock clock = clock_at(12, 0);
  int asked = 0;
  ::testing::internal::CaptureStderr();
  {
    SysopLog log(clock, LogChoice{}, [&] {
      ++asked;
      return GetParam().stderr_is_callers_line;
    });
    log.message("command paramameter X\n");
    EXPECT_EQ(asked, 0);  // not before the log settles
    log.settle();
    log.line("later");
  }
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, AutomaticLog,
    ::testing::Values(AutomaticCase{"ApartFromTheCaller", false,
                                    "command paramameter X\nNODESEEK: later\n"},
                      AutomaticCase{"OnTheCallersLine", true, ""}),
    [](const ::testing::TestParamInfo<AutomaticCase>& info) { return info.param.name; });

// A program that ends before its log settles has read no drop file: no
// session exists, and whoever started it learns why on standard error,
// whatever that is, as well as in the log; unless the log is none.
struct BeforeSessionCase {
  const char* name;
  LogChoice choice;
  bool stderr_is_callers_line;
  const char* on_stderr;
  const char* in_file;
};

class EndBeforeASession : public ::testing::TestWithParam<BeforeSessionCase> {};

TEST_P(EndBeforeASession, SaysWhyOnStandardErrorToo) {
  const BeforeSessionCase& c = GetParam();
  Scratch dir;
  host::VirtualClock clock = clock_at(12, 0);
  ::testing::internal::CaptureStderr();
  {
    SysopLog log(clock, c.choice, [&] { return c.stderr_is_callers_line; });
    log.message("\nERROR: Unable to open: DOOR.SYS");
    log.line("end, exit code 1");
    log.flush();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.on_stderr);
  EXPECT_EQ(dir.read("door.log"), c.in_file);
}

constexpr const char* kToldOnStderr =
    "\nERROR: Unable to open: DOOR.SYS\nNODESEEK: end, exit code 1\n";

INSTANTIATE_TEST_SUITE_P(
    Choices, EndBeforeASession,
    ::testing::Values(
        BeforeSessionCase{"AutomaticOnTheCallersLine", LogChoice{}, true, kToldOnStderr, ""},
        BeforeSessionCase{"AutomaticApart", LogChoice{}, false, kToldOnStderr, ""},
        BeforeSessionCase{"Stderr", LogChoice{LogChoice::Kind::kStderr, ""}, true, kToldOnStderr,
                          ""},
        BeforeSessionCase{"File", file("door.log"), true, kToldOnStderr,
                          "1994-03-01 12:00:05 node -: ERROR: Unable to open: DOOR.SYS\n"
                          "1994-03-01 12:00:05 node -: end, exit code 1\n"},
        BeforeSessionCase{"None", LogChoice{LogChoice::Kind::kNone, ""}, true, "", ""}),
    [](const ::testing::TestParamInfo<BeforeSessionCase>& info) { return info.param.name; });

TEST(SysopLog, NoneWritesNothing) {
  host::VirtualClock clock = clock_at(12, 0);
  ::testing::internal::CaptureStderr();
  {
    SysopLog log(clock, LogChoice{LogChoice::Kind::kNone, ""}, nullptr);
    log.line("nothing");
    log.flush();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Standard error on a pseudo-terminal, for as long as the object lives.
class StderrOnATerminal {
 public:
  StderrOnATerminal() {
    ::openpty(&master_, &slave_, nullptr, nullptr, nullptr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(slave_, STDERR_FILENO);
  }
  ~StderrOnATerminal() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    ::close(slave_);
    ::close(master_);
  }
  // A second descriptor of the same terminal, as a console opens it.
  int open_again() const { return ::open(::ptsname(master_), O_RDWR | O_NOCTTY); }
  // What reached the terminal, waiting up to `wait_ms` for the first byte.
  std::string take(int wait_ms = 2000) {
    std::string text;
    char buffer[256];
    pollfd pfd{master_, POLLIN, 0};
    while (::poll(&pfd, 1, text.empty() ? wait_ms : 50) > 0) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

 private:
  int master_ = -1, slave_ = -1, saved_ = -1;
};

TEST(SysopLog, StandardErrorWaitsWhileAConsoleDrawsOnItsTerminal) {
  host::VirtualClock clock = clock_at(12, 0);
  StderrOnATerminal terminal;
  const int console = terminal.open_again();
  SysopLog log(clock, LogChoice{LogChoice::Kind::kStderr, ""}, nullptr);
  log.settle();
  log.set_console_terminal(console);
  log.line("session start");
  EXPECT_EQ(terminal.take(200), "");
  log.set_console_terminal(-1);
  EXPECT_EQ(terminal.take(), "NODESEEK: session start\r\n");  // the terminal adds the CR
  ::close(console);
}

TEST(SysopLog, AConsoleElsewhereDoesNotHoldStandardError) {
  host::VirtualClock clock = clock_at(12, 0);
  StderrOnATerminal terminal;
  int master = -1, other = -1;
  ASSERT_EQ(::openpty(&master, &other, nullptr, nullptr, nullptr), 0);
  SysopLog log(clock, LogChoice{LogChoice::Kind::kStderr, ""}, nullptr);
  log.settle();
  log.set_console_terminal(other);
  log.line("at once");
  EXPECT_EQ(terminal.take(), "NODESEEK: at once\r\n");
  ::close(master);
  ::close(other);
}

// Opening a FIFO for writing waits until somebody reads it: the door's
// start stood still for good, and SIGTERM then ended it with "Interrupted
// system call".
TEST(SysopLog, AFifoThatNobodyReadsIsNotWaitedFor) {
  Scratch dir;
  ASSERT_EQ(::mkfifo("door.fifo", 0600), 0);
  host::VirtualClock clock = clock_at(12, 0);
  ::testing::internal::CaptureStderr();
  {
    testing_support::HangGuard guard;
    SysopLog log(clock, file("door.fifo"), [] { return false; });
    log.line("hello");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "NODESEEK: NODESEEK_LOG: cannot open door.fifo: it is a FIFO that nobody reads\n"
            "NODESEEK: hello\n");
}

// A pipe whose reader has stopped, filled up to the last byte.
struct FullPipe {
  FullPipe() {
    ::pipe(fds);
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, '.');
    while (::write(fds[1], block.data(), block.size()) > 0) {
    }
    while (::write(fds[1], ".", 1) > 0) {
    }
    ::fcntl(fds[1], F_SETFL, 0);  // blocking again, as a shared descriptor is
  }
  ~FullPipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  // Everything in it, without waiting.
  std::string read_all() const {
    std::string text;
    char buffer[4096];
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
    return text;
  }
  int fds[2] = {-1, -1};
};

// Standard error shared with a reader who has stopped (a BBS's pipe): the
// lines it cannot take are lost, never waited for, and counted on the next
// line that goes. Its open file stays blocking, as its other users expect.
TEST(SysopLog, LinesThatStandardErrorCannotTakeAreCountedNotWaitedFor) {
  FullPipe pipe;
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(pipe.fds[1], STDERR_FILENO);
  host::VirtualClock clock = clock_at(12, 0);
  std::string after;
  {
    SysopLog log(clock, LogChoice{LogChoice::Kind::kStderr, ""}, nullptr);
    log.set_node("4");
    log.settle();
    {
      testing_support::HangGuard guard;
      log.line("first");
      log.line("second");
    }
    EXPECT_EQ(::fcntl(STDERR_FILENO, F_GETFL) & O_NONBLOCK, 0);
    pipe.read_all();  // the reader reads again
    log.line("third");
    after = pipe.read_all();
  }
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  EXPECT_EQ(after,
            "NODESEEK node 4: 2 lines of this log lost: it took no more for a while\n"
            "NODESEEK node 4: third\n");
}

TEST(LineIdentity, TerminalsSocketsPipesAndFiles) {
  int master = -1, slave = -1, master2 = -1, slave2 = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(::openpty(&master2, &slave2, nullptr, nullptr, nullptr), 0);
  const int slave_again = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  int pipe_fds[2], other_pipe[2], sockets[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ASSERT_EQ(::pipe(other_pipe), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  const int socket_dup = ::dup(sockets[0]);

  EXPECT_TRUE(host::same_line(slave, slave_again));
  EXPECT_TRUE(host::same_line(slave, std::string(::ptsname(master))));
  EXPECT_FALSE(host::same_line(slave, slave2));
  EXPECT_TRUE(host::same_line(pipe_fds[0], pipe_fds[1]));
  EXPECT_FALSE(host::same_line(pipe_fds[1], other_pipe[1]));
  EXPECT_TRUE(host::same_line(sockets[0], socket_dup));
  EXPECT_FALSE(host::same_line(sockets[0], sockets[1]));
  EXPECT_FALSE(host::same_line(slave, pipe_fds[1]));
  EXPECT_FALSE(host::same_line(-1, slave));

  for (int fd : {master, slave, master2, slave2, slave_again, pipe_fds[0], pipe_fds[1],
                 other_pipe[0], other_pipe[1], sockets[0], sockets[1], socket_dup}) {
    ::close(fd);
  }
}

}  // namespace
