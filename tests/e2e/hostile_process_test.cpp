// End-to-end: the door in a hostile process: started with standard
// descriptors closed or too few descriptors free, a DOOR32.SYS naming a
// descriptor of the door's own, a log that is a FIFO nobody reads, a
// write-back that fails, signals that used to kill it, a signal just after
// its end line, and sessions of the text drop files that leave nothing
// behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/caller_terminal.h"
#include "tests/e2e/door_node.h"
#include "tests/e2e/sysop_terminal.h"
#include "tests/support/drop_files.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using e2e::CallerTerminal;
using testing_support::door32_sys;
using testing_support::DoorSys;
using testing_support::expect_in;
using testing_support::lines_text;
using testing_support::PcboardSys;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How soon the door must end after what ends it, on the programs' real
// clock, or act on a key.
constexpr auto kWithinASecond = 1s;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct Process : e2e::DoorNode {
  Process() { dir.write("PCBOARD.SYS", PcboardSys().as_string()); }

  std::string run_dir() const { return (fs::current_path() / "run").string(); }
  bool run_dir_empty() const { return !fs::exists(run_dir()) || fs::is_empty(run_dir()); }

  // The environment of a door whose caller is on standard input and output.
  std::vector<std::string> remote(std::vector<std::string> more = {}) const {
    more.insert(more.end(),
                {"NODESEEK_LINK=stdio", "NODESEEK_CONSOLE=none", "NODESEEK_RUNDIR=" + run_dir()});
    return more;
  }

  // The door started through a shell command line that ends in exec, so
  // that the shell can set up its descriptors first: "$@" is the door and
  // its arguments.
  std::unique_ptr<CallerTerminal> through_shell(const std::string& command,
                                                const std::vector<std::string>& args,
                                                const std::vector<std::string>& environment) {
    std::vector<std::string> argv{"-c", command, "sh", NODESEEK_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<CallerTerminal>("/bin/sh", argv, here(), environment);
  }

  static void to_menu(CallerTerminal& t) {
    ASSERT_TRUE(t.wait_for("Press (Enter) to continue:")) << t.screen();
    ASSERT_TRUE(t.type_and_wait("\r", "Command? ")) << t.screen();
  }

  // Ends within a second of `cause`, with `code`.
  static void ends_within_a_second(CallerTerminal& t, int code) {
    const auto at = Clock::now();
    EXPECT_EQ(t.wait_exit(10s), code);
    EXPECT_LT(Clock::now() - at, kWithinASecond);
  }
};

// ---- standard descriptors closed at the start ----

struct ClosedCase {
  const char* name;
  const char* redirections;
  const char* explained;  // nullptr: the session runs
};

class ClosedDescriptors : public Process, public ::testing::WithParamInterface<ClosedCase> {};

// The door's signal pipe took the lowest free numbers: with all three
// closed the link talked to it at 99% CPU and SIGTERM was ignored; with only
// standard input closed signals came as keys; with only standard output
// closed the session ran blind until the idle drop.
TEST_P(ClosedDescriptors, AreDevNullAndNoCallersLine) {
  const ClosedCase& c = GetParam();
  auto t = through_shell(std::string("exec \"$@\" ") + c.redirections, {"PCBOARD.SYS"},
                         logged(remote()));
  if (c.explained) {
    ends_within_a_second(*t, 1);
    expect_in(log(), std::string("caller's link: ") + c.explained);
    expect_in(log(), "end, exit code 1\n");
  } else {
    to_menu(*t);
    t->signal(SIGTERM);
    ends_within_a_second(*t, 1);
    expect_in(log(), "session end: Ctrl-Break or an end request");
  }
  EXPECT_TRUE(PcboardSys().written_back_as(dir.read("PCBOARD.SYS")));
  EXPECT_TRUE(run_dir_empty());
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, ClosedDescriptors,
    ::testing::Values(ClosedCase{"All", "0<&- 1>&- 2>&-",
                                 "standard input is /dev/null or was closed"},
                      ClosedCase{"Input", "0<&-", "standard input is /dev/null or was closed"},
                      ClosedCase{"Output", "1>&-", "standard output is /dev/null or was closed"},
                      ClosedCase{"InputOnDevNull", "0</dev/null", "standard input is /dev/null"},
                      ClosedCase{"Error", "2>&-", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- too few descriptors ----

class TooFewDescriptors : public Process, public ::testing::WithParamInterface<int> {};

// A limit of 4 aborted the door ("pipe2 failed", exit 134); 5 and 6 said
// the configuration file, which was there, was not found. A sanitizer's own
// checks need two descriptors, which a limit of 4 does not leave.
TEST_P(TooFewDescriptors, StopTheStartPlainly) {
  if (kSanitized && GetParam() < 5) GTEST_SKIP() << "the sanitizers need two descriptors";
  auto t = std::make_unique<CallerTerminal>(
      "/usr/bin/prlimit",
      std::vector<std::string>{"--nofile=" + std::to_string(GetParam()), NODESEEK_PROGRAM,
                               "PCBOARD.SYS"},
      here(), remote());
  ends_within_a_second(*t, 1);
  expect_in(standard_error(), "cannot start: only ");
  expect_in(standard_error(),
            "(RLIMIT_NOFILE is " + std::to_string(GetParam()) + "); a session needs 18");
  EXPECT_EQ(standard_error().find("CONFIURATION FILE NOT FOUND"), std::string::npos);
  EXPECT_EQ(dir.read("PCBOARD.SYS"), PcboardSys().as_string());
}

INSTANTIATE_TEST_SUITE_P(Limits, TooFewDescriptors, ::testing::Values(4, 5, 6, 12),
                         [](const auto& info) { return "Limit" + std::to_string(info.param); });

// Short of memory at the start, the door threw std::bad_alloc, or, with too
// little even for the exception, aborted in std::terminate. At every limit
// of its address space it now either starts its session or says it ran out
// and ends with exit code 1 (below a limit the dynamic loader cannot map the
// program at all). The sanitizers cannot run under such a limit.
TEST_F(Process, ShortOfMemoryTheDoorNeverAborts) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers need far more address space";
  int started = 0;
  for (int kib = 5 * 1024; kib <= 9 * 1024; kib += 32) {
    auto t = std::make_unique<CallerTerminal>(
        "/usr/bin/prlimit",
        std::vector<std::string>{"--as=" + std::to_string(kib * 1024), NODESEEK_PROGRAM,
                                 "PCBOARD.SYS"},
        here(), remote());
    const auto deadline = Clock::now() + 5s;
    while (t->running() && t->screen().find("Press (Enter)") == std::string::npos &&
           Clock::now() < deadline) {
      t->pump(10ms);
    }
    if (t->screen().find("Press (Enter)") != std::string::npos) {
      ++started;
      continue;
    }
    const int code = t->wait_exit(5s);
    if (code == 127) continue;  // the loader's
    EXPECT_EQ(code, 1) << kib << " KiB";
    EXPECT_NE(standard_error().find("NODESEEK: "), std::string::npos) << kib << " KiB";
    EXPECT_EQ(standard_error().find("terminate called"), std::string::npos) << kib << " KiB";
    dir.write("stderr.log", "");
  }
  EXPECT_GT(started, 0);
}

// ---- a DOOR32.SYS naming a descriptor of the door's own ----

struct OwnHandleCase {
  const char* name;
  int comm_type;
  int handle;
  const char* also_closed;  // redirections closing more at the start
};

class Door32OwnHandle : public Process, public ::testing::WithParamInterface<OwnHandleCase> {};

// Handle 5 was the door's log: the door adopted it as a serial line, the
// check failed, closing it closed the log, and it ended with nothing said.
// Started with descriptors 0-2 only, 3 is the door's log and 4 and 5 its
// signal pipe; started without standard input, 0 is the door's /dev/null.
TEST_P(Door32OwnHandle, IsRefusedWithTheReason) {
  const OwnHandleCase& c = GetParam();
  dir.write("DOOR32.SYS", door32_sys(c.comm_type, c.handle));
  auto t = through_shell(
      std::string("exec \"$@\" 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- ") + c.also_closed,
      {"DOOR32.SYS"}, logged({"NODESEEK_CONSOLE=none", "NODESEEK_RUNDIR=" + run_dir()}));
  ends_within_a_second(*t, 1);
  expect_in(log(), "caller's link: DOOR32.SYS gives comm type " + std::to_string(c.comm_type) +
                       " and handle " + std::to_string(c.handle) +
                       ", which the door was not started with");
  expect_in(log(), "exit code 1\n");
}

INSTANTIATE_TEST_SUITE_P(Handles, Door32OwnHandle,
                         ::testing::Values(OwnHandleCase{"SerialOnItsLog", 1, 3, ""},
                                           OwnHandleCase{"SerialOnItsSignalPipe", 1, 5, ""},
                                           OwnHandleCase{"SocketOnItsSignalPipe", 2, 4, ""},
                                           OwnHandleCase{"SocketOnItsDevNull", 2, 0, "0<&-"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the log ----

// Opening a FIFO that nobody reads waited for ever, and SIGTERM then ended
// the start with "Interrupted system call".
TEST_F(Process, ALogThatIsAFifoNobodyReadsIsNotWaitedFor) {
  ASSERT_EQ(::mkfifo("door.fifo", 0600), 0);
  auto t = start({"PCBOARD.SYS"}, remote({"NODESEEK_LOG=" + here() + "/door.fifo"}));
  to_menu(*t);
  t->signal(SIGTERM);
  ends_within_a_second(*t, 1);
  expect_in(standard_error(),
            "NODESEEK_LOG: cannot open " + here() + "/door.fifo: it is a FIFO that nobody reads");
  expect_in(standard_error(), "session end: Ctrl-Break or an end request");
}

// ---- a write-back that fails ----

struct WriteBackCase {
  const char* name;
  std::vector<std::string> environment;
  const char* prlimit;  // nullptr: none
  const char* reason;
};

class FailedWriteBack : public Process, public ::testing::WithParamInterface<WriteBackCase> {
 protected:
  // The log goes through a FIFO that the test reads: a file-size limit
  // leaves a pipe alone.
  std::string read_fifo_log() {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fifo_, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    return text;
  }
  int fifo_ = -1;
};

// A full disk (or the file-size limit, or a failing one) kept the
// write-back from PCBOARD.SYS with exit code 0 and not a word in the log.
TEST_P(FailedWriteBack, IsSaidInTheLogAndTheExitCodeStays) {
  const WriteBackCase& c = GetParam();
  ASSERT_EQ(::mkfifo("door.fifo", 0600), 0);
  fifo_ = ::open("door.fifo", O_RDONLY | O_NONBLOCK);
  std::vector<std::string> environment = remote(c.environment);
  environment.push_back("NODESEEK_LOG=" + here() + "/door.fifo");
  std::vector<std::string> args{"PCBOARD.SYS"};
  std::string program = NODESEEK_PROGRAM;
  if (c.prlimit) {
    args.insert(args.begin(), {c.prlimit, NODESEEK_PROGRAM});
    program = "/usr/bin/prlimit";
  }
  auto t = std::make_unique<CallerTerminal>(program, args, here(), environment);
  to_menu(*t);
  t->type("x\r");
  ends_within_a_second(*t, 0);
  const std::string log_text = read_fifo_log();
  ::close(fifo_);
  expect_in(log_text, std::string("PCBOARD.SYS: cannot write: ") + c.reason);
  expect_in(log_text, "session end: the caller left");
  expect_in(log_text, "exit code 0\n");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedWriteBack,
    ::testing::Values(
        WriteBackCase{"FileSizeLimit", {}, "--fsize=100", "File too large"},
        WriteBackCase{"DiskFull",
                      {"LD_PRELOAD=" FAILING_WRITE_LIBRARY, "ASAN_OPTIONS=verify_asan_link_order=0",
                       "NODESEEK_TEST_WRITE_FAILURE=ENOSPC"},
                      nullptr,
                      "No space left on device"},
        WriteBackCase{"ShortWriteThenFull",
                      {"LD_PRELOAD=" FAILING_WRITE_LIBRARY, "ASAN_OPTIONS=verify_asan_link_order=0",
                       "NODESEEK_TEST_WRITE_FAILURE=short"},
                      nullptr,
                      "No space left on device"},
        WriteBackCase{"IoError",
                      {"LD_PRELOAD=" FAILING_WRITE_LIBRARY, "ASAN_OPTIONS=verify_asan_link_order=0",
                       "NODESEEK_TEST_WRITE_FAILURE=EIO"},
                      nullptr,
                      "Input/output error"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- signals ----

struct SignalCase {
  const char* name;
  int signal_number;
  bool ends;
};

class Signals : public Process, public ::testing::WithParamInterface<SignalCase> {};

// SIGQUIT, SIGUSR1 and SIGALRM killed the door: the caller's terminal stayed
// raw, the node's socket and lock stayed, and nothing was logged. Every
// signal that asks a process to end ends the session the door's way; the
// others leave it going.
TEST_P(Signals, EndTheSessionTheDoorsWayOrLeaveItGoing) {
  const SignalCase& c = GetParam();
  auto t = start({"PCBOARD.SYS"}, logged(remote()));
  to_menu(*t);
  const termios found_raw = t->modes();
  t->signal(c.signal_number);
  if (c.ends) {
    ends_within_a_second(*t, 1);
    expect_in(log(), "session end: Ctrl-Break or an end request");
    EXPECT_FALSE(e2e::same_modes(t->modes(), found_raw));  // raw no longer
    EXPECT_TRUE(PcboardSys().written_back_as(dir.read("PCBOARD.SYS")));
    EXPECT_TRUE(run_dir_empty());
    return;
  }
  const auto typed = Clock::now();
  ASSERT_TRUE(t->type_and_wait("a\r", "Three Digit Area Code")) << t->screen();
  EXPECT_LT(Clock::now() - typed, kWithinASecond);
  ASSERT_TRUE(t->type_and_wait("000\r", "Command? ")) << t->screen();
  t->type("x\r");
  ends_within_a_second(*t, 0);
  expect_in(log(), "session end: the caller left");
}

INSTANTIATE_TEST_SUITE_P(
    All, Signals,
    ::testing::Values(SignalCase{"Terminate", SIGTERM, true}, SignalCase{"HangUp", SIGHUP, true},
                      SignalCase{"Interrupt", SIGINT, true}, SignalCase{"Quit", SIGQUIT, true},
                      SignalCase{"User1", SIGUSR1, false}, SignalCase{"User2", SIGUSR2, false},
                      SignalCase{"Alarm", SIGALRM, false}, SignalCase{"Pipe", SIGPIPE, false},
                      SignalCase{"FileSize", SIGXFSZ, false}),
    [](const auto& info) { return std::string(info.param.name); });

class LateSignal : public Process, public ::testing::WithParamInterface<int> {};

// About a second after SIGTERM the door gave its handlers back and took
// another moment to exit: a SIGHUP then killed it after its end line.
TEST_P(LateSignal, NeverKillsTheDoorAfterItsEnd) {
  auto t = start({"PCBOARD.SYS"}, logged(remote()));
  to_menu(*t);
  t->signal(SIGTERM);
  const auto deadline = Clock::now() + 10s;
  while (t->running() && Clock::now() < deadline) {
    t->signal(GetParam());
    ::usleep(200);
  }
  EXPECT_EQ(t->wait_exit(1s), 1);
  expect_in(log(), "session end: Ctrl-Break or an end request");
  expect_in(log(), "exit code 1\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, LateSignal, ::testing::Values(SIGHUP, SIGTERM, SIGINT, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// ---- the text drop files ----

struct TextDropFile {
  const char* name;
  const char* file;
  std::string (*contents)();
};

class TextDropFiles : public Process, public ::testing::WithParamInterface<TextDropFile> {};

std::string callinfo_bbs() {
  return lines_text(testing_support::callinfo_lines("COM1"));
}

// An optimised sanitizer build found 59 bytes lost on every session of
// these: the lines' block hung on a global the optimiser dropped.
TEST_P(TextDropFiles, SessionsEndWithNothingLeftBehind) {
  dir.write(GetParam().file, GetParam().contents());
  auto t = start({GetParam().file}, logged(remote()));
  to_menu(*t);
  t->type("x\r");
  ends_within_a_second(*t, 0);
  EXPECT_EQ(standard_error().find("LeakSanitizer"), std::string::npos) << standard_error();
  expect_in(log(), "session end: the caller left");
}

INSTANTIATE_TEST_SUITE_P(
    Files, TextDropFiles,
    ::testing::Values(TextDropFile{"DoorSys", "DOOR.SYS", [] { return DoorSys().text(); }},
                      TextDropFile{"Door32Sys", "DOOR32.SYS", [] { return door32_sys(2, 5); }},
                      TextDropFile{"CallinfoBbs", "CALLINFO.BBS", callinfo_bbs}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
