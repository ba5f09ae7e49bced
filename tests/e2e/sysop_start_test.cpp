// End-to-end: the door as a sysop starts it by hand in a terminal: a start
// that ends before any session says why on standard error, whatever that
// is; --version; a drop file another program holds, told from a missing
// one; the command line left as the BBS wrote it; a log set to standard
// error by hand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/caller_terminal.h"
#include "tests/e2e/door_node.h"
#include "tests/support/drop_files.h"
#include "tests/support/other_program.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using e2e::CallerLine;
using e2e::CallerTerminal;
using e2e::kCallerOnStdio;
using testing_support::DoorSys;
using testing_support::expect_in;
using testing_support::OtherProgram;
using testing_support::PcboardSys;
using namespace std::chrono_literals;

// This file's tests keep a suite name of their own.
using SysopStart = e2e::DoorNode;

// A door that ends before its session ends at once.
constexpr auto kAtOnce = 10s;

// Standard input, output and error all the sysop's terminal, as when the
// door is typed at a shell prompt.
CallerLine typed_at_a_prompt() {
  CallerLine line;
  line.stderr_on_line = true;
  return line;
}

struct EarlyEnd {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  std::vector<std::string> environment;
  bool without_configuration;
  int exit_code;
  std::string said;
};

class StartsThatEndEarly : public SysopStart, public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(StartsThatEndEarly, SayWhyInTheTerminal) {
  const EarlyEnd& c = GetParam();
  dir.write("DOOR.SYS", DoorSys().text());
  dir.write("EMPTY.SYS", "");
  if (c.without_configuration) fs::remove("nodeseek.cfg");
  CallerTerminal t(c.program, c.args, here(), c.environment, typed_at_a_prompt());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(t.wait_exit(kAtOnce), c.exit_code);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kAtOnce);
  expect_in(t.received(), c.said);
}

const std::string kVersion = NODESEEK_VERSION;

INSTANTIATE_TEST_SUITE_P(Cases, StartsThatEndEarly,
                         ::testing::Values(EarlyEnd{"NoDropFile",
                                                    NODESEEK_PROGRAM,
                                                    {},
                                                    {},
                                                    false,
                                                    1,
                                                    "usage: nodeseek DROPFILE [PORT:hhhh:n]"},
                                           EarlyEnd{"MissingDropFile",
                                                    NODESEEK_PROGRAM,
                                                    {"/no/DOOR.SYS"},
                                                    {},
                                                    false,
                                                    1,
                                                    "ERROR: Unable to open: /no/DOOR.SYS"},
                                           EarlyEnd{"EmptyDropFile",
                                                    NODESEEK_PROGRAM,
                                                    {"EMPTY.SYS"},
                                                    {},
                                                    false,
                                                    1,
                                                    "Error reading: EMPTY.SYS"},
                                           EarlyEnd{"NoConfiguration",
                                                    NODESEEK_PROGRAM,
                                                    {"DOOR.SYS"},
                                                    {},
                                                    true,
                                                    2,
                                                    "CONFIURATION FILE NOT FOUND!"},
                                           EarlyEnd{"BadSetting",
                                                    NODESEEK_PROGRAM,
                                                    {"DOOR.SYS"},
                                                    {"NODESEEK_TERMINAL=vt100"},
                                                    false,
                                                    1,
                                                    "NODESEEK_TERMINAL must be ansi, utf8 or auto"},
                                           EarlyEnd{"Version",
                                                    NODESEEK_PROGRAM,
                                                    {"--version"},
                                                    {},
                                                    false,
                                                    0,
                                                    "nodeseek " + kVersion + "\r\n"},
                                           EarlyEnd{"OneArgumentVersion",
                                                    NODESEEK1_PROGRAM,
                                                    {"--version"},
                                                    {},
                                                    false,
                                                    0,
                                                    "nodeseek1 " + kVersion + "\r\n"},
                                           EarlyEnd{"WatcherVersion",
                                                    NODESEEK_WATCH_PROGRAM,
                                                    {"--version"},
                                                    {},
                                                    false,
                                                    0,
                                                    "nodeseek-watch " + kVersion + "\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The usage is no session: no end line follows it.
TEST_F(SysopStart, TheUsageEndsWithoutAnEndLine) {
  CallerTerminal t(NODESEEK_PROGRAM, {}, here(), {}, typed_at_a_prompt());
  EXPECT_EQ(t.wait_exit(kAtOnce), 1);
  EXPECT_EQ(t.received(), "NODESEEK: usage: nodeseek DROPFILE [PORT:hhhh:n]\r\n");
}

// ---- a drop file another program holds ----

enum class Holder { kNobody, kFlock, kLockf };

// Takes a lock of the `holder` kind on PCBOARD.SYS; whether it got it.
bool lock_pcboard_sys(Holder holder) {
  const int fd = ::open("PCBOARD.SYS", O_RDWR);
  return holder == Holder::kFlock ? ::flock(fd, LOCK_EX | LOCK_NB) == 0
                                  : ::lockf(fd, F_TLOCK, 0) == 0;
}

struct HeldCase {
  const char* name;
  Holder holder;
  const char* said;  // nullptr: nothing of another program
};

class HeldDropFiles : public SysopStart, public ::testing::WithParamInterface<HeldCase> {};

// Held is not missing: the log says which, and the exit code is the same.
TEST_P(HeldDropFiles, AreToldFromMissingOnes) {
  const HeldCase& c = GetParam();
  if (c.holder != Holder::kNobody) dir.write("PCBOARD.SYS", PcboardSys().as_string());
  // Another program holding PCBOARD.SYS for the rest of the test, if any.
  std::optional<OtherProgram> other;
  if (c.holder != Holder::kNobody) other.emplace([&c] { return lock_pcboard_sys(c.holder); });
  ASSERT_EQ(other && other->holds(), c.holder != Holder::kNobody);
  auto t = start({"PCBOARD.SYS"}, logged(kCallerOnStdio));
  EXPECT_EQ(t->wait_exit(kAtOnce), 1);
  expect_in(log(), "ERROR: Unable to open: PCBOARD.SYS");
  if (c.said) {
    std::string said = c.said;
    if (c.holder == Holder::kLockf) said += std::to_string(other->pid());
    expect_in(log(), said);
  } else {
    EXPECT_EQ(log().find("held"), std::string::npos) << log();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Holders, HeldDropFiles,
    ::testing::Values(HeldCase{"Missing", Holder::kNobody, nullptr},
                      HeldCase{"Flock", Holder::kFlock,
                               "PCBOARD.SYS: held by another program with flock"},
                      HeldCase{"Lockf", Holder::kLockf,
                               "PCBOARD.SYS: held by another program with an fcntl or lockf lock "
                               "of process "}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the command line as the BBS wrote it ----

std::string command_line_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TheCommandLine : public SysopStart, public ::testing::WithParamInterface<const char*> {};

// What ps shows and pgrep -f matches stays as the BBS wrote it, while the
// door reads the drop file by its upper-case name as before.
TEST_P(TheCommandLine, StaysAsTheBbsWroteIt) {
  fs::create_directory("node2");
  dir.write("node2/door.sys", DoorSys().text());
  auto t = std::make_unique<CallerTerminal>(GetParam(), std::vector<std::string>{"node2/door.sys"},
                                            here(), kCallerOnStdio);
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  const std::string seen = command_line_of(t->pid());
  expect_in(seen, std::string("node2/door.sys") + '\0');
  EXPECT_EQ(seen.find("NODE2/DOOR.SYS"), std::string::npos) << seen;
  t->type("\rx\r");
  EXPECT_EQ(t->wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, TheCommandLine,
                         ::testing::Values(NODESEEK_PROGRAM, NODESEEK1_PROGRAM),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "TwoArguments" : "OneArgument");
                         });

// ---- a log set to standard error by hand ----

// The log goes where the sysop sends it, even to a standard error that is
// the caller's line: the README says so.
TEST_F(SysopStart, ALogSetToStandardErrorGoesThereEvenOnTheCallersLine) {
  dir.write("DOOR.SYS", DoorSys().text());
  CallerLine line;
  line.stderr_on_line = true;
  auto t = start({"DOOR.SYS"},
                 {"NODESEEK_LINK=stdio", "NODESEEK_CONSOLE=none", "NODESEEK_LOG=stderr"}, line);
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  expect_in(t->received(), "NODESEEK node 1: session start: MARY SMITH");
  t->type("\rx\r");
  EXPECT_EQ(t->wait_exit(), 0);
}

}  // namespace
