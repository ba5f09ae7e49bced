// End-to-end: the sysop's console under stress: a terminal that stops
// reading, which never holds the door up and gets the latest screen when it
// reads again; a stop and fg from the shell, after which the caller's line
// and the console are as the door wants them; a resize, after which the
// whole screen is there again; and a terminal of 24 rows, the usual
// default, with the status rows in sight.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/caller_terminal.h"
#include "tests/e2e/door_node.h"
#include "tests/e2e/sysop_terminal.h"
#include "tests/support/drop_files.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using e2e::CallerLine;
using e2e::CallerTerminal;
using e2e::SysopTerminal;
using testing_support::expect_in;
using testing_support::PcboardSys;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kF8 = "\x1b[19~";
// How soon the door must act on what a person or the clock does, on the
// programs' real clock: a tick, with a sanitizer build's slowness on top.
constexpr auto kPrompt = 1s;

struct Console : e2e::DoorNode {
  Console() { dir.write("PCBOARD.SYS", PcboardSys().as_string()); }

  std::string run_dir() const { return (fs::current_path() / "run").string(); }

  // The door with its caller on standard input and output, and the sysop's
  // console on `sysop`.
  std::unique_ptr<CallerTerminal> door_on(const SysopTerminal& sysop) {
    return start({"PCBOARD.SYS"},
                 logged({"NODESEEK_LINK=stdio", "NODESEEK_CONSOLE=" + sysop.device(),
                         "NODESEEK_RUNDIR=" + run_dir(), "TERM=xterm"}));
  }

  static void to_menu(CallerTerminal& t) {
    ASSERT_TRUE(t.wait_for("Press (Enter) to continue:")) << t.screen();
    ASSERT_TRUE(t.type_and_wait("\r", "Command? ")) << t.screen();
  }

  // The whole list, non-stop: hundreds of lines, each a new screen.
  static void whole_list(CallerTerminal& t) {
    ASSERT_TRUE(t.type_and_wait("v ns\r", "Press any key to return to Menu.")) << t.screen();
    ASSERT_TRUE(t.type_and_wait(" ", "Command? ")) << t.screen();
  }

  bool run_dir_empty() const { return !fs::exists(run_dir()) || fs::is_empty(run_dir()); }
};

// ---- a sysop's terminal that stops reading ----

enum class Cause { kTerminate, kHangUpSignal, kQuit, kCallerHangsUp, kCallerLeaves, kSysopsF8 };

struct FrozenCase {
  const char* name;
  Cause cause;
  int code;
};

class FrozenConsole : public Console, public ::testing::WithParamInterface<FrozenCase> {
 protected:
  void cause(CallerTerminal& t, SysopTerminal& sysop) {
    switch (GetParam().cause) {
      case Cause::kTerminate:
        return t.signal(SIGTERM);
      case Cause::kHangUpSignal:
        return t.signal(SIGHUP);
      case Cause::kQuit:
        return t.signal(SIGQUIT);
      case Cause::kCallerHangsUp:
        return t.hang_up();
      case Cause::kCallerLeaves:
        return t.type("x\r");
      case Cause::kSysopsF8:
        return sysop.type(kF8);
    }
  }
};

// A terminal that took nothing (a stalled SSH session, Scroll Lock on a
// Linux console) held the door in write() after about two listings: the
// caller's echo stopped, and only SIGKILL ended it, without the write-back,
// leaving the node's lock and socket behind.
TEST_P(FrozenConsole, NeverHoldsTheDoorUp) {
  SysopTerminal sysop;
  const termios found = sysop.modes();
  sysop.stop_reading();
  auto t = door_on(sysop);
  to_menu(*t);
  for (int i = 0; i < 3; ++i) whole_list(*t);
  ASSERT_TRUE(sysop.full());
  const auto typed = Clock::now();
  ASSERT_TRUE(t->type_and_wait("a\r", "Three Digit Area Code")) << t->screen();
  EXPECT_LT(Clock::now() - typed, kPrompt);
  ASSERT_TRUE(t->type_and_wait("000\r", "Command? ")) << t->screen();

  const auto at = Clock::now();
  cause(*t, sysop);
  EXPECT_EQ(t->wait_exit(10s), GetParam().code);
  EXPECT_LT(Clock::now() - at, 1s);
  expect_in(log(), "session end: ");
  expect_in(log(), "exit code " + std::to_string(GetParam().code) + "\n");
  EXPECT_TRUE(PcboardSys().written_back_as(dir.read("PCBOARD.SYS")));
  EXPECT_TRUE(e2e::same_modes(sysop.modes(), found));
  EXPECT_TRUE(run_dir_empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, FrozenConsole,
                         ::testing::Values(FrozenCase{"Terminate", Cause::kTerminate, 1},
                                           FrozenCase{"HangUpSignal", Cause::kHangUpSignal, 1},
                                           FrozenCase{"Quit", Cause::kQuit, 1},
                                           FrozenCase{"CallerHangsUp", Cause::kCallerHangsUp, 1},
                                           FrozenCase{"CallerLeaves", Cause::kCallerLeaves, 0},
                                           FrozenCase{"SysopsF8", Cause::kSysopsF8, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the terminal missed is not sent as a backlog: once it reads again it
// shows where the session is now.
TEST_F(Console, AFrozenTerminalGetsTheLatestScreenWhenItReadsAgain) {
  SysopTerminal sysop;
  sysop.stop_reading();
  auto t = door_on(sysop);
  to_menu(*t);
  whole_list(*t);
  ASSERT_TRUE(sysop.full());
  ASSERT_TRUE(t->type_and_wait("a\r", "Three Digit Area Code")) << t->screen();
  sysop.read_again();
  EXPECT_TRUE(sysop.wait_for("Three Digit Area Code", 2s)) << sysop.screen();
  EXPECT_NE(sysop.row(24).find("ALT-H=Help"), std::string::npos) << sysop.screen();
}

// ---- job control ----

// The door run by hand from an interactive shell on the caller's terminal.
struct ShellSession : Console {
  std::unique_ptr<CallerTerminal> shell(const std::vector<std::string>& environment,
                                        int rows = 25) {
    CallerLine line;
    line.stderr_on_line = true;  // the shell's prompt
    std::vector<std::string> env = environment;
    env.insert(env.end(), {"PS1=shell$ ", "TERM=xterm", "NODESEEK_RUNDIR=" + run_dir()});
    auto t = std::make_unique<CallerTerminal>(
        "/bin/bash", std::vector<std::string>{"--norc", "--noprofile", "-i"}, here(), logged(env),
        line, e2e::Emulation{.utf8 = true, .rows = rows});
    EXPECT_TRUE(t->wait_for("shell$")) << t->screen();
    t->type(std::string(NODESEEK_PROGRAM) + " PCBOARD.SYS\r");
    return t;
  }

  // The caller leaves; the shell, back, tells the door's exit code (what
  // followed the door on its command line went with the stop).
  static void leave(CallerTerminal& shell) {
    ASSERT_TRUE(shell.type_and_wait("x\r", "shell$")) << shell.screen();
    ASSERT_TRUE(shell.type_and_wait("echo door-exit=$?\r", "door-exit=0")) << shell.screen();
  }

  // The door: the shell's child.
  static pid_t door_of(const CallerTerminal& shell) {
    std::ifstream children("/proc/" + std::to_string(shell.pid()) + "/task/" +
                           std::to_string(shell.pid()) + "/children");
    pid_t pid = -1;
    children >> pid;
    return pid;
  }

  static bool raw(const termios& mode) {
    return (mode.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (mode.c_iflag & ICRNL) == 0;
  }

  // Whether the door's standard input, the open file the shell shares, is
  // non-blocking.
  static bool non_blocking(pid_t door) {
    std::ifstream info("/proc/" + std::to_string(door) + "/fdinfo/0");
    std::string word;
    while (info >> word) {
      if (word == "flags:") {
        std::string octal;
        info >> octal;
        return (std::stoul(octal, nullptr, 8) & O_NONBLOCK) != 0;
      }
    }
    return false;
  }

  // The shell reports the door stopped; then fg.
  static void stop_and_fg(CallerTerminal& shell, pid_t door) {
    const size_t mark = shell.received().size();
    ::kill(door, SIGTSTP);
    const auto deadline = Clock::now() + 10s;
    while (shell.received().find("Stopped", mark) == std::string::npos && Clock::now() < deadline) {
      shell.pump(20ms);
    }
    ASSERT_NE(shell.received().find("Stopped", mark), std::string::npos) << shell.screen();
    shell.type("printf '\\033[2J'; fg\r");
  }
};

// The shell leaves the terminal cooked and clears O_NONBLOCK when it stops
// a job: the caller's Enter came as LF, keys echoed twice, and Ctrl-\ killed
// the door with no end line, no write-back, and its lock and socket left.
TEST_F(ShellSession, AStopAndFgLeaveTheCallersLineAsTheDoorWantsIt) {
  auto shell = this->shell({"NODESEEK_CONSOLE=none"});
  to_menu(*shell);
  const pid_t door = door_of(*shell);
  ASSERT_GT(door, 0);
  ASSERT_TRUE(raw(shell->modes()) && non_blocking(door));
  stop_and_fg(*shell, door);
  const auto resumed = Clock::now();
  while (!(raw(shell->modes()) && non_blocking(door)) && Clock::now() - resumed < 5s) {
    shell->pump(10ms);
  }
  EXPECT_LT(Clock::now() - resumed, kPrompt);
  shell->type("\x1c");  // Ctrl-\ is the caller's key, not SIGQUIT
  ASSERT_TRUE(shell->type_and_wait("a\r", "Three Digit Area Code")) << shell->screen();
  ASSERT_TRUE(shell->type_and_wait("000\r", "Command? ")) << shell->screen();
  leave(*shell);
  expect_in(log(), "session end: the caller left");
  EXPECT_FALSE(raw(shell->modes()));
}

// A local session's curses screen stayed blank after fg.
TEST_F(ShellSession, AStopAndFgRedrawTheLocalConsole) {
  dir.write("PCBOARD.SYS", PcboardSys::local_session().as_string());
  auto shell = this->shell({"NODESEEK_CONSOLE=tty"});
  ASSERT_TRUE(shell->wait_for("Press (Enter) to continue:")) << shell->screen();
  ASSERT_TRUE(shell->wait_for("ALT-H=Help")) << shell->screen();
  const pid_t door = door_of(*shell);
  ASSERT_GT(door, 0);
  stop_and_fg(*shell, door);
  const auto resumed = Clock::now();
  EXPECT_TRUE(shell->wait_for("ALT-H=Help", 5s)) << shell->screen();
  EXPECT_TRUE(shell->wait_for("Press (Enter) to continue:", 5s)) << shell->screen();
  EXPECT_LT(Clock::now() - resumed, kPrompt);
  ASSERT_TRUE(shell->type_and_wait("\r", "Command?")) << shell->screen();
  leave(*shell);
}

// ---- the console's terminal size ----

struct LocalConsole : Console {
  LocalConsole() { dir.write("PCBOARD.SYS", PcboardSys::local_session().as_string()); }

  std::unique_ptr<CallerTerminal> local(int rows, int columns) {
    return std::make_unique<CallerTerminal>(
        NODESEEK_PROGRAM, std::vector<std::string>{"PCBOARD.SYS"}, here(),
        logged({"NODESEEK_CONSOLE=tty", "TERM=xterm", "NODESEEK_RUNDIR=" + run_dir()}),
        e2e::Emulation{.utf8 = true, .rows = rows, .columns = columns});
  }

  static std::vector<std::string> rows_of(CallerTerminal& t, int count) {
    std::vector<std::string> rows;
    for (int r = 0; r < count; ++r) rows.push_back(t.row(r));
    return rows;
  }
};

// Shrunk to 40x12 and grown back to 100x30, the terminal kept only what the
// small one had shown: the right half of the menu, "Command?" and both
// status rows stayed missing.
TEST_F(LocalConsole, AResizeRedrawsTheWholeScreen) {
  auto t = local(30, 100);
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("\r", "Command?")) << t->screen();
  t->pump(300ms);
  const std::vector<std::string> before = rows_of(*t, 25);
  ASSERT_NE(before[24].find("ALT-H=Help"), std::string::npos) << t->screen();
  t->resize(12, 40);
  EXPECT_TRUE(t->wait_for("Command?", 5s)) << t->screen();
  t->resize(30, 100);
  const auto resized = Clock::now();
  while (rows_of(*t, 25) != before && Clock::now() - resized < 5s) t->pump(20ms);
  EXPECT_EQ(rows_of(*t, 25), before) << t->screen();
  EXPECT_LT(Clock::now() - resized, kPrompt);
  t->type("x\r");
  EXPECT_EQ(t->wait_exit(), 0);
}

// 80x24, the usual default: the screen's top row gives way; the status rows
// stay at the bottom, "ALT-H=Help" among them.
TEST_F(LocalConsole, OnATerminalOf24RowsTheStatusRowsStayInSight) {
  auto t = local(24, 80);
  ASSERT_TRUE(t->wait_for("ALT-H=Help")) << t->screen();
  EXPECT_NE(t->row(23).find("ALT-H=Help"), std::string::npos) << t->screen();
  EXPECT_NE(t->row(22).find("JOHN"), std::string::npos) << t->screen();
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("\r", "Command?")) << t->screen();
  t->type("x\r");
  EXPECT_EQ(t->wait_exit(), 0);
}

}  // namespace
