// End-to-end: the door under hostile conditions: sessions nobody can use,
// which end at once and say why; drop and data files that are links, FIFOs
// or devices; a drop file another program has locked; an end request while
// the caller has stopped reading; a hang-up on a line that is not the door's
// controlling terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/caller_terminal.h"
#include "tests/e2e/door_node.h"
#include "tests/support/drop_files.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using e2e::CallerLine;
using e2e::CallerTerminal;
using e2e::kCallerOnStdio;
using testing_support::door32_sys;
using testing_support::DoorSys;
using testing_support::expect_in;
using testing_support::PcboardSys;
using namespace std::chrono_literals;

// This file's tests keep a suite name of their own.
using Node = e2e::DoorNode;

// What "at once" means for a door that ends before its session starts:
// far below the five minutes such a session used to hold its node.
constexpr auto kAtOnce = 10s;

std::string door_sys_on(const std::string& com_port) {
  DoorSys d;
  d.com_port = com_port;
  return d.text();
}

std::string binary_junk() {
  return testing_support::binary_junk(2024, 4000);
}

// ---- sessions nobody can use ----

struct Unusable {
  const char* name;
  const char* drop_file;
  std::string (*contents)();
  std::vector<std::string> environment;
  bool without_terminal;  // no controlling terminal, nothing on standard input
  std::vector<std::string> explained;
};

class UnusableSessions : public Node, public ::testing::WithParamInterface<Unusable> {};

TEST_P(UnusableSessions, EndAtOnceAndSayWhy) {
  const Unusable& c = GetParam();
  dir.write(c.drop_file, c.contents());
  CallerLine line;
  if (c.without_terminal) {
    line.kind = CallerLine::Kind::kSocket;
    line.handle = 5;
  }
  auto t = start({c.drop_file}, logged(c.environment), line);
  EXPECT_EQ(t->wait_exit(kAtOnce), 1);
  for (const std::string& text : c.explained) expect_in(log(), text);
  expect_in(log(), "nobody can use it, so it ends");
  expect_in(log(), "end, exit code 1\n");
  EXPECT_EQ(t->received().find("Press (Enter)"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableSessions,
    ::testing::Values(
        Unusable{"LocalWithConsoleNone",
                 "PCBOARD.SYS",
                 [] { return PcboardSys::local_session().as_string(); },
                 kCallerOnStdio,
                 false,
                 {"no console: NODESEEK_CONSOLE is none",
                  "PCBOARD.SYS: a local session with no console"}},
        Unusable{"LocalWithNoTerminal",
                 "PCBOARD.SYS",
                 [] { return PcboardSys::local_session().as_string(); },
                 {},
                 true,
                 {"no console: no controlling terminal",
                  "PCBOARD.SYS: a local session with no console"}},
        Unusable{"DoorSysCom5",
                 "DOOR.SYS",
                 [] { return door_sys_on("COM5:"); },
                 kCallerOnStdio,
                 false,
                 {"DOOR.SYS: a remote session on port 5, which is none of COM1-COM4"}},
        Unusable{"DoorSysCom9",
                 "DOOR.SYS",
                 [] { return door_sys_on("COM9:"); },
                 kCallerOnStdio,
                 false,
                 {"DOOR.SYS: a remote session on port 9"}},
        Unusable{"DoorSysMalformedLine1",
                 "DOOR.SYS",
                 [] { return door_sys_on("MODEM"); },
                 kCallerOnStdio,
                 false,
                 {"DOOR.SYS: a remote session on no COM port"}},
        Unusable{"DoorSysOfBinaryJunk", "DOOR.SYS", binary_junk, kCallerOnStdio, false, {}},
        Unusable{"DoorSysOfNuls",
                 "DOOR.SYS",
                 [] { return std::string(4096, '\0'); },
                 kCallerOnStdio,
                 false,
                 {}},
        Unusable{"DoorSysOfOneMegabyteLine",
                 "DOOR.SYS",
                 [] { return std::string(1 << 20, 'L'); },
                 {},
                 true,
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- files that are not what they seem ----

TEST_F(Node, ASymlinkedPcboardSysIsRefusedAndItsTargetLeftAlone) {
  const std::string target = PcboardSys().as_string();
  dir.write("other-node.sys", target);
  fs::create_symlink("other-node.sys", "PCBOARD.SYS");
  auto t = start({"PCBOARD.SYS"}, logged(kCallerOnStdio));
  EXPECT_EQ(t->wait_exit(kAtOnce), 1);
  expect_in(log(), "PCBOARD.SYS: a symbolic link, which the door never writes through");
  expect_in(log(), "ERROR: Unable to open: PCBOARD.SYS");
  EXPECT_EQ(dir.read("other-node.sys"), target);
  EXPECT_TRUE(fs::is_symlink("PCBOARD.SYS"));
}

TEST_F(Node, ADropFileThatIsAFifoIsMissing) {
  ASSERT_EQ(::mkfifo("DOOR.SYS", 0600), 0);
  auto t = start({"DOOR.SYS"}, logged(kCallerOnStdio));
  EXPECT_EQ(t->wait_exit(kAtOnce), 1);
  expect_in(log(), "DOOR.SYS: a FIFO, not a regular file; taken as missing");
  expect_in(log(), "ERROR: Unable to open: DOOR.SYS");
}

TEST_F(Node, AConfigurationFileThatIsAFifoIsMissing) {
  dir.write("PCBOARD.SYS", PcboardSys().as_string());
  fs::remove("nodeseek.cfg");
  ASSERT_EQ(::mkfifo("nodeseek.cfg", 0600), 0);
  auto t = start({"PCBOARD.SYS"}, logged(kCallerOnStdio));
  EXPECT_EQ(t->wait_exit(kAtOnce), 2);
  expect_in(log(), "CONFIURATION FILE NOT FOUND!");
  EXPECT_EQ(dir.read("PCBOARD.SYS"), PcboardSys().as_string());
}

TEST_F(Node, ABbsListThatIsAFifoEndsTheSearchAsAMissingOne) {
  dir.write("PCBOARD.SYS", PcboardSys().as_string());
  fs::remove("BBSROLL");
  ASSERT_EQ(::mkfifo("BBSROLL", 0600), 0);
  auto t = start({"PCBOARD.SYS"}, logged(kCallerOnStdio));
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("\r", "Command? ")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("a\r", "to return to Main Menu: ")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("212\r", "cannot open BBSROLL..NOTIFY SYSOP!!")) << t->screen();
  EXPECT_EQ(t->wait_exit(kAtOnce), 1);
  expect_in(log(), "BBSROLL: a FIFO, not a regular file; taken as missing");
}

struct DisplayedFile {
  const char* name;
  const char* file;
  const char* command;
  const char* closing_prompt;
};

class DevZero : public Node, public ::testing::WithParamInterface<DisplayedFile> {};

// /dev/zero never ends: shown, it would keep the door busy for ever.
TEST_P(DevZero, IsShownAsAMissingFile) {
  dir.write("PCBOARD.SYS", PcboardSys().as_string());
  fs::remove(GetParam().file);
  fs::create_symlink("/dev/zero", GetParam().file);
  auto t = start({"PCBOARD.SYS"}, logged(kCallerOnStdio));
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("\r", "Command? ")) << t->screen();
  ASSERT_TRUE(t->type_and_wait(GetParam().command, GetParam().closing_prompt)) << t->screen();
  expect_in(t->received(), std::string("ERROR: Unable to open: ") + GetParam().file);
  ASSERT_TRUE(t->type_and_wait(" ", "Command? ")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("x\r", "Returning to system")) << t->screen();
  EXPECT_EQ(t->wait_exit(), 0);
  expect_in(log(), std::string(GetParam().file) + ": a character device, not a regular file");
}

INSTANTIATE_TEST_SUITE_P(Files, DevZero,
                         ::testing::Values(DisplayedFile{"Instructions", "inst.doc", "i ns\r",
                                                         "press any key.."},
                                           DisplayedFile{"WholeList", "BBSROLL", "v ns\r",
                                                         "Press any key to return to Menu."}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- another program's lock ----

// Another program holds the drop file with lockf, as some BBS packages do.
TEST_F(Node, ADropFileLockedWithLockfKeepsTheDoorOut) {
  dir.write("PCBOARD.SYS", PcboardSys().as_string());
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    const int fd = ::open("PCBOARD.SYS", O_RDWR);
    const char got = fd >= 0 && ::lockf(fd, F_TLOCK, 0) == 0 ? 'y' : 'n';
    [[maybe_unused]] auto n = ::write(ready[1], &got, 1);
    char byte;
    n = ::read(release[0], &byte, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char got = 'n';
  ASSERT_EQ(::read(ready[0], &got, 1), 1);
  EXPECT_EQ(got, 'y');
  auto t = start({"PCBOARD.SYS"}, logged(kCallerOnStdio));
  EXPECT_EQ(t->wait_exit(kAtOnce), 1);
  ::close(release[1]);
  ::waitpid(holder, nullptr, 0);
  expect_in(log(), "ERROR: Unable to open: PCBOARD.SYS");
  EXPECT_EQ(dir.read("PCBOARD.SYS"), PcboardSys().as_string());
}

// ---- an end request while the caller does not read ----

struct StalledCase {
  const char* name;
  bool telnet;
  int signal_number;
};

// The line holds what the caller has not read and takes no more: the count
// has not moved for half a second.
bool line_full(CallerTerminal& t) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  int seen = -1;
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    const int now = t.unread();
    if (now != seen) {
      seen = now;
      since = std::chrono::steady_clock::now();
    } else if (now > 0 && std::chrono::steady_clock::now() - since >= 500ms) {
      return true;
    }
    t.pump(20ms);
  }
  return false;
}

class StalledCaller : public Node, public ::testing::WithParamInterface<StalledCase> {};

// The caller stops reading in the middle of the whole list: the door's
// output backs up into the transmit queue, where it waits for room. An end
// request must still end the session, drop file written back.
TEST_P(StalledCaller, StillEndsOnAnEndRequest) {
  std::string list;
  const std::string sample = dir.read("BBSROLL");
  while (list.size() < (2u << 20)) list += sample;
  dir.write("BBSROLL", list);
  std::unique_ptr<CallerTerminal> t;
  if (GetParam().telnet) {
    dir.write("DOOR32.SYS", door32_sys(2, 5));
    CallerLine line;
    line.kind = CallerLine::Kind::kSocket;
    line.handle = 5;
    line.telnet = true;
    t = start({"DOOR32.SYS"}, logged(), line);
  } else {
    dir.write("PCBOARD.SYS", PcboardSys().as_string());
    t = start({"PCBOARD.SYS"}, logged(kCallerOnStdio));
  }
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("\r", "Command? ")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("v ns\r", "201-555-0108")) << t->screen();
  t->stop_reading();
  ASSERT_TRUE(line_full(*t));
  t->signal(GetParam().signal_number);
  EXPECT_EQ(t->wait_exit(60s), 1);
  expect_in(log(), "session end: Ctrl-Break or an end request");
  if (!GetParam().telnet) {
    EXPECT_TRUE(PcboardSys().written_back_as(dir.read("PCBOARD.SYS")));
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, StalledCaller,
                         ::testing::Values(StalledCase{"StdioTerm", false, SIGTERM},
                                           StalledCase{"StdioHup", false, SIGHUP},
                                           StalledCase{"TelnetTerm", true, SIGTERM},
                                           StalledCase{"TelnetHup", true, SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a hang-up on a line that is not the controlling terminal ----

// The caller's terminal, handed down by a DOOR32.SYS, is no controlling
// terminal of the door, so no SIGHUP comes when it closes: the link itself
// tells.
TEST_F(Node, AHangUpOnAHandedDownTerminalEndsTheSession) {
  dir.write("DOOR32.SYS", door32_sys(1, 6));
  CallerLine line;
  line.kind = CallerLine::Kind::kHandle;
  line.handle = 6;
  auto t = start({"DOOR32.SYS"}, logged(), line);
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("\r", "Command? ")) << t->screen();
  t->hang_up();
  EXPECT_EQ(t->wait_exit(30s), 1);
  expect_in(log(), "the caller closed the line");
}

}  // namespace
