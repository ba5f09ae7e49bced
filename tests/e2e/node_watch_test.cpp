// End-to-end: doors offering their local side on sockets, and nodeseek-watch
// listing them and attaching on a sysop's terminal, each program on a
// pseudo-terminal read through a real terminal emulator.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/system/fd.h"
#include "tests/e2e/caller_terminal.h"
#include "tests/support/drop_files.h"

namespace {

namespace fs = std::filesystem;
using e2e::CallerTerminal;
using testing_support::door32_sys;
using testing_support::PcboardSys;
using testing_support::Scratch;

constexpr const char* kF4 = "\x1bOS";  // as xterm sends it
constexpr const char* kF5 = "\x1b[15~";
constexpr const char* kF8 = "\x1b[19~";
constexpr const char* kF9 = "\x1b[20~";
constexpr const char* kAltH = "\x1bh";
constexpr const char* kDetach = "\x1d";  // Ctrl-]

// Node 3's caller on standard input and output with no console but the
// watch socket, as a BBS starts a door; the sysop's watchers elsewhere.
struct NodeWatch : ::testing::Test {
  NodeWatch() {
    run_dir = (fs::current_path() / "run").string();
    watcher_dir = (fs::current_path() / "sysop").string();
    fs::create_directory(watcher_dir);
    door_dir = fs::current_path().string();
    prepare_door_directory(door_dir, drop_file);
  }

  static void prepare_door_directory(const std::string& directory, const PcboardSys& drop) {
    for (const char* name : {"BBSROLL", "inst.doc", "nodeseek.cfg"}) {
      fs::copy_file(fs::path(NODESEEK_SAMPLE_DIR) / name, fs::path(directory) / name);
    }
    std::ofstream(fs::path(directory) / "PCBOARD.SYS", std::ios::binary) << drop.as_string();
  }

  // The door on a terminal of code page 437, as a caller's; a local session's
  // terminal is the sysop's, in UTF-8.
  std::unique_ptr<CallerTerminal> start_door(const std::string& directory,
                                             const std::string& console = "none") {
    return std::make_unique<CallerTerminal>(
        NODESEEK_PROGRAM, std::vector<std::string>{"PCBOARD.SYS"}, directory,
        std::vector<std::string>{"NODESEEK_LINK=stdio", "NODESEEK_CONSOLE=" + console,
                                 "NODESEEK_RUNDIR=" + run_dir, "TERM=xterm"},
        e2e::Emulation{.utf8 = console == "tty"});
  }

  // A door at its main menu, its socket up.
  std::unique_ptr<CallerTerminal> door_at_menu() {
    auto door = start_door(door_dir);
    EXPECT_TRUE(door->wait_for("Press (Enter) to continue:")) << door->screen();
    EXPECT_TRUE(door->type_and_wait("\r", "Command? ")) << door->screen();
    return door;
  }

  std::unique_ptr<CallerTerminal> watcher(const std::vector<std::string>& args,
                                          const std::vector<std::string>& more_environment = {},
                                          int rows = 25) {
    std::vector<std::string> environment{"NODESEEK_RUNDIR=" + run_dir, "TERM=xterm"};
    environment.insert(environment.end(), more_environment.begin(), more_environment.end());
    auto t =
        std::make_unique<CallerTerminal>(NODESEEK_WATCH_PROGRAM, args, watcher_dir, environment,
                                         e2e::Emulation{.utf8 = true, .rows = rows});
    return t;
  }

  // The watcher attached to node 3, showing the status rows.
  std::unique_ptr<CallerTerminal> attached(const std::vector<std::string>& args = {"3"}) {
    auto sysop = watcher(args);
    EXPECT_TRUE(sysop->wait_for("ALT-H=Help")) << sysop->screen() << watcher_errors();
    return sysop;
  }

  // What `nodeseek-watch` with no argument prints, once it has ended.
  std::string listing() {
    auto t = watcher({});
    EXPECT_EQ(t->wait_exit(), 0) << watcher_errors();
    return t->received();
  }

  std::string watcher_errors() const {
    std::ifstream in(watcher_dir + "/stderr.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A socket listening at `name` in the run directory, made as a door would.
  host::UniqueFd socket_in_run_dir(const std::string& name) {
    fs::create_directory(run_dir);
    fs::permissions(run_dir, fs::perms::owner_all);
    host::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = run_dir + "/" + name;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), 4) != 0) {
      fd.reset();
    }
    return fd;
  }

  std::vector<std::string> run_dir_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(run_dir)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  Scratch dir;
  PcboardSys drop_file;
  std::string run_dir, watcher_dir, door_dir;
};

TEST_F(NodeWatch, ListsTheRunningDoor) {
  auto door = door_at_menu();
  const std::string list = listing();
  EXPECT_NE(list.find("Node  Caller"), std::string::npos) << list;
  EXPECT_NE(list.find("   3  JOHN Q"), std::string::npos) << list;
  EXPECT_NE(list.find("stdio 2400"), std::string::npos) << list;
  EXPECT_NE(list.find(" min "), std::string::npos) << list;
  EXPECT_NE(list.find(std::to_string(door->pid())), std::string::npos) << list;
  EXPECT_EQ(fs::status(run_dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(run_dir + "/node3.sock").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(NodeWatch, AttachedWatcherShowsTheStatusRowsAndTheCallersScreenLive) {
  auto door = door_at_menu();
  auto sysop = attached();
  EXPECT_NE(sysop->row(23).find("3 (2400E) JOHN Q"), std::string::npos) << sysop->screen();
  EXPECT_NE(sysop->row(24).find("ALT-H=Help"), std::string::npos) << sysop->screen();
  EXPECT_TRUE(sysop->wait_for("Command?")) << sysop->screen();

  // The caller types; the sysop sees it.
  door->type("a\r");
  ASSERT_TRUE(door->wait_for("Three Digit Area Code")) << door->screen();
  EXPECT_TRUE(sysop->wait_for("Three Digit Area Code")) << sysop->screen();

  // The sysop types on the door's local keyboard; the caller sees it.
  sysop->type("212\r");
  EXPECT_TRUE(door->wait_for("More: (Y)es or (N)o")) << door->screen();

  // A hot key acts on the local side only.
  const size_t mark = door->received().size();
  sysop->type(kAltH);
  EXPECT_TRUE(sysop->wait_for("Alt ->  N=Next X=DOS")) << sysop->screen();
  door->type("n\r");
  ASSERT_TRUE(door->wait_for("Command?"));
  EXPECT_EQ(door->received().find("Alt ->", mark), std::string::npos);
}

// DOOR32.SYS has no line for the local display: it is on, so the sysop sees
// the status rows and the session live.
TEST_F(NodeWatch, ADoor32SysSessionIsSeenLive) {
  dir.write("DOOR32.SYS", door32_sys(2, 5));
  e2e::CallerLine line;
  line.kind = e2e::CallerLine::Kind::kSocket;
  line.handle = 5;
  line.telnet = true;
  CallerTerminal door(NODESEEK_PROGRAM, {"DOOR32.SYS"}, door_dir,
                      {"NODESEEK_RUNDIR=" + run_dir, "TERM=xterm"}, line);
  ASSERT_TRUE(door.wait_for("Press (Enter) to continue:")) << door.screen();
  auto sysop = attached();
  EXPECT_NE(sysop->row(23).find("MARY SMITH"), std::string::npos) << sysop->screen();
  EXPECT_TRUE(sysop->wait_for("Press (Enter) to continue:")) << sysop->screen();
  door.type("\r");
  EXPECT_TRUE(sysop->wait_for("Command?")) << sysop->screen();
  door.type("x\r");
  EXPECT_EQ(door.wait_exit(), 0);
}

// A door whose local display is off shows a frozen screen: the watcher's last
// row says why and what turns it on, until F9 does.
TEST_F(NodeWatch, ADisplayThatIsOffSaysSoUntilF9TurnsItOn) {
  PcboardSys dark = drop_file;
  dark.flag(0, false);
  dir.write("PCBOARD.SYS", dark.as_string());
  auto door = door_at_menu();
  auto sysop = watcher({"3"});
  const std::string note = "The door's local display is off: F9 turns it on.";
  ASSERT_TRUE(sysop->wait_for(note)) << sysop->screen() << watcher_errors();
  EXPECT_NE(sysop->row(24).find(note), std::string::npos) << sysop->screen();
  EXPECT_EQ(door->received().find("display is off"), std::string::npos);

  const auto pressed = std::chrono::steady_clock::now();
  sysop->type(kF9);
  ASSERT_TRUE(sysop->wait_for("ALT-H=Help")) << sysop->screen();
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(1));
  EXPECT_EQ(sysop->screen().find(note), std::string::npos) << sysop->screen();
  EXPECT_NE(sysop->screen().find("<Screen Display On>"), std::string::npos) << sysop->screen();
  door->type("a\r");
  EXPECT_TRUE(sysop->wait_for("Three Digit Area Code")) << sysop->screen();
}

TEST_F(NodeWatch, ATerminalTooSmallForTheScreenIsRefusedPlainly) {
  auto door = door_at_menu();
  auto sysop = watcher({"3"}, {}, 23);
  EXPECT_EQ(sysop->wait_exit(), 1);
  EXPECT_NE(watcher_errors().find("node 3: the terminal has 23 rows of 80 columns; the door's "
                                  "screen needs 24 of 80"),
            std::string::npos)
      << watcher_errors();
  EXPECT_TRUE(door->type_and_wait("a\r", "Three Digit Area Code")) << door->screen();
}

// 80x24 is the usual default: the screen's top row gives way, and the two
// status rows stay in sight.
TEST_F(NodeWatch, AttachesOnATerminalOf24RowsWithTheStatusRowsInSight) {
  auto door = door_at_menu();
  auto sysop = watcher({"3"}, {}, 24);
  ASSERT_TRUE(sysop->wait_for("ALT-H=Help")) << sysop->screen() << watcher_errors();
  EXPECT_NE(sysop->row(22).find("3 (2400E) JOHN Q"), std::string::npos) << sysop->screen();
  EXPECT_NE(sysop->row(23).find("ALT-H=Help"), std::string::npos) << sysop->screen();
  EXPECT_TRUE(sysop->wait_for("Command?")) << sysop->screen();
  door->type("a\r");
  EXPECT_TRUE(sysop->wait_for("Three Digit Area Code")) << sysop->screen();
}

TEST_F(NodeWatch, F8FromTheWatcherEndsTheSessionWithTheDropFileWrittenBack) {
  auto door = door_at_menu();
  auto sysop = attached();
  sysop->type(kF4);  // the page bell, which the BBS reads back
  ASSERT_TRUE(sysop->wait_for("(B)")) << sysop->screen();
  sysop->type(kF8);
  EXPECT_TRUE(door->wait_for("Sysop has requested your return to the board...")) << door->screen();
  EXPECT_EQ(door->wait_exit(), 1);
  const std::string written = dir.read("PCBOARD.SYS");
  ASSERT_EQ(written.size(), 128u);
  EXPECT_EQ(written.substr(4, 2), "-1");
  EXPECT_TRUE(sysop->wait_for("The session on node 3 has ended.")) << sysop->screen();
  EXPECT_EQ(sysop->wait_exit(), 0);
  EXPECT_TRUE(run_dir_entries().empty());
}

TEST_F(NodeWatch, DetachLeavesTheCallersSessionUntouched) {
  auto door = door_at_menu();
  const size_t mark = door->received().size();
  auto sysop = attached();
  sysop->type(kDetach);
  EXPECT_TRUE(sysop->wait_for("Detached from node 3; the session goes on.")) << sysop->screen();
  EXPECT_EQ(sysop->wait_exit(), 0) << watcher_errors();

  EXPECT_TRUE(door->running());
  EXPECT_EQ(door->received().size(), mark);  // nothing reached the caller
  ASSERT_TRUE(door->type_and_wait("s\r", "Two Letter State Code")) << door->screen();
  EXPECT_NE(listing().find("JOHN Q"), std::string::npos);
}

// A whole listing, thousands of screens, goes out while the watcher is
// stopped; the watcher, woken, shows where the session is now.
TEST_F(NodeWatch, AStoppedWatcherNeverHoldsTheDoorUp) {
  auto door = door_at_menu();
  auto sysop = attached();
  sysop->signal(SIGSTOP);
  ASSERT_TRUE(door->type_and_wait("v ns\r", "Press any key to return to Menu.")) << door->screen();
  sysop->signal(SIGCONT);
  EXPECT_TRUE(sysop->wait_for("Press any key to return to Menu.")) << sysop->screen();
}

TEST_F(NodeWatch, AWatcherKilledMidFrameChangesNothing) {
  auto door = door_at_menu();
  auto sysop = attached();
  door->type("v ns\r");  // screens stream to the watcher as it dies
  sysop->signal(SIGKILL);
  EXPECT_NE(sysop->wait_exit(), 0);
  ASSERT_TRUE(door->wait_for("Press any key to return to Menu.")) << door->screen();
  ASSERT_TRUE(door->type_and_wait(" ", "Command? ")) << door->screen();
  auto next = attached();
  EXPECT_TRUE(next->wait_for("Command?")) << next->screen();
}

TEST_F(NodeWatch, TheShellRunsOnTheWatchersTerminalNeverOnTheCallersLine) {
  auto door = door_at_menu();
  auto sysop = watcher({"3"}, {"COMSPEC=/bin/sh", "PS1=sysop-shell$ "});
  ASSERT_TRUE(sysop->wait_for("ALT-H=Help")) << sysop->screen();
  sysop->type(kF5);
  ASSERT_TRUE(door->wait_for("Sysop has exited to DOS, please standby ...")) << door->screen();
  ASSERT_TRUE(sysop->wait_for("sysop-shell$")) << sysop->screen();
  ASSERT_TRUE(sysop->type_and_wait("echo $((6*7)) in $PWD\r", "42 in " + door_dir))
      << sysop->screen();
  sysop->type("exit\r");
  EXPECT_TRUE(door->wait_for("Sysop has returned. Thanks for waiting, JOHN.")) << door->screen();
  EXPECT_TRUE(sysop->wait_for("Sysop has returned.")) << sysop->screen();
  EXPECT_EQ(door->received().find("sysop-shell"), std::string::npos);
  EXPECT_EQ(door->received().find("42 in"), std::string::npos);
  EXPECT_TRUE(door->type_and_wait("a\r", "Three Digit Area Code")) << door->screen();
}

// A shell that dies without giving the terminal back leaves the watcher
// able to read it.
TEST_F(NodeWatch, AShellKilledOutrightLeavesTheWatcherWorking) {
  auto door = door_at_menu();
  auto sysop = watcher({"3"}, {"COMSPEC=/bin/sh", "PS1=sysop-shell$ "});
  ASSERT_TRUE(sysop->wait_for("ALT-H=Help")) << sysop->screen();
  sysop->type(kF5);
  ASSERT_TRUE(sysop->wait_for("sysop-shell$")) << sysop->screen();
  sysop->type("kill -9 $$\r");
  ASSERT_TRUE(door->wait_for("Sysop has returned.")) << door->screen();
  ASSERT_TRUE(sysop->wait_for("Sysop has returned.")) << sysop->screen();
  sysop->type(kAltH);
  EXPECT_TRUE(sysop->wait_for("Alt ->  N=Next X=DOS")) << sysop->screen();
}

TEST_F(NodeWatch, TwoDoorsOnTheSameNodeAreBothReachable) {
  auto first = door_at_menu();
  const std::string second_dir = (fs::current_path() / "second").string();
  fs::create_directory(second_dir);
  PcboardSys mary;
  mary.text(84, "MARY SMITH", 25);
  mary.text(25, "MARY", 15);
  prepare_door_directory(second_dir, mary);
  auto second = start_door(second_dir);
  ASSERT_TRUE(second->wait_for("Press (Enter) to continue:")) << second->screen();
  ASSERT_TRUE(second->type_and_wait("\r", "Command? "));

  const std::string list = listing();
  EXPECT_NE(list.find("   3  JOHN Q"), std::string::npos) << list;
  EXPECT_NE(list.find("   3  MARY SMITH"), std::string::npos) << list;

  auto ambiguous = watcher({"3"});
  EXPECT_EQ(ambiguous->wait_exit(), 1);
  EXPECT_NE(watcher_errors().find("2 doors are running on node 3; name one by its PID"),
            std::string::npos);

  auto sysop = attached({"3", std::to_string(second->pid())});
  EXPECT_NE(sysop->row(23).find("MARY SMITH"), std::string::npos) << sysop->screen();

  first->type("x\r");
  EXPECT_EQ(first->wait_exit(), 0);
  EXPECT_NE(listing().find("MARY SMITH"), std::string::npos);
  EXPECT_TRUE(second->running());
}

enum class Exit { kCallersX, kTerminated, kHangUp };

class NodeWatchExits : public NodeWatch, public ::testing::WithParamInterface<Exit> {};

TEST_P(NodeWatchExits, RemoveTheSocket) {
  auto door = door_at_menu();
  ASSERT_TRUE(fs::exists(run_dir + "/node3.sock"));
  switch (GetParam()) {
    case Exit::kCallersX:
      door->type("x\r");
      break;
    case Exit::kTerminated:
      door->signal(SIGTERM);
      break;
    case Exit::kHangUp:
      door->hang_up();
      break;
  }
  EXPECT_NE(door->wait_exit(), -1);
  EXPECT_TRUE(run_dir_entries().empty());
}

std::string exit_name(const ::testing::TestParamInfo<Exit>& info) {
  constexpr const char* kNames[] = {"CallersX", "Terminated", "HangUp"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Paths, NodeWatchExits,
                         ::testing::Values(Exit::kCallersX, Exit::kTerminated, Exit::kHangUp),
                         exit_name);

// What a door killed outright leaves behind: a socket nobody listens on.
TEST_F(NodeWatch, AStaleSocketIsReplaced) {
  ASSERT_TRUE(socket_in_run_dir("node3.sock").valid());  // closed at once
  auto door = door_at_menu();
  EXPECT_NE(listing().find("   3  JOHN Q"), std::string::npos);
  EXPECT_TRUE(attached()->wait_for("Command?"));
}

TEST_F(NodeWatch, ALocalSessionKeepsItsTerminalAndCanBeWatched) {
  fs::copy_file(fs::path(NODESEEK_SAMPLE_DIR) / "PCBOARD.SYS", "PCBOARD.SYS",
                fs::copy_options::overwrite_existing);
  auto local = start_door(door_dir, "tty");
  ASSERT_TRUE(local->wait_for("ALT-H=Help")) << local->screen();
  ASSERT_TRUE(local->wait_for("Press (Enter) to continue:")) << local->screen();
  const int node = 1;  // the sample's
  auto sysop = attached({std::to_string(node)});
  EXPECT_TRUE(sysop->wait_for("Press (Enter) to continue:")) << sysop->screen();
  sysop->type("\r");
  EXPECT_TRUE(local->wait_for("Command?")) << local->screen();
  EXPECT_TRUE(sysop->wait_for("Command?")) << sysop->screen();
  local->type("x\r");
  EXPECT_EQ(local->wait_exit(), 0);
  EXPECT_EQ(sysop->wait_exit(), 0);
}

// Connected, never saying a word: until the door hangs up.
bool closed_by_the_door(int fd, std::chrono::steady_clock::time_point by) {
  char buffer[256];
  while (std::chrono::steady_clock::now() < by) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 20) <= 0) continue;
    if (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) == 0)
      return true;  // the door's hello before
  }
  return false;
}

// Thirty-two connections that never said hello held every place for ever,
// and nodeseek-watch then said "No door is running". Each is closed two
// seconds after it came, and the sysop gets in.
TEST_F(NodeWatch, SilentConnectionsAreClosedAndTheSysopGetsIn) {
  using namespace std::chrono_literals;
  auto door = door_at_menu();
  std::vector<host::UniqueFd> silent;
  for (int i = 0; i < 32; ++i) {
    host::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (run_dir + "/node3.sock").c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    silent.push_back(std::move(fd));
  }
  const auto connected = std::chrono::steady_clock::now();
  for (const host::UniqueFd& fd : silent) {
    EXPECT_TRUE(closed_by_the_door(fd.get(), connected + 3s));
  }
  EXPECT_NE(listing().find("   3  JOHN Q"), std::string::npos);
  EXPECT_TRUE(attached()->wait_for("Command?"));
}

// A door of another version: hello, then nothing the watcher can use.
TEST_F(NodeWatch, AnotherVersionOfTheProtocolIsExplained) {
  host::UniqueFd listener = socket_in_run_dir("node5.sock");
  ASSERT_TRUE(listener.valid());
  std::thread door([fd = listener.get()] {
    for (int i = 0; i < 2; ++i) {
      host::UniqueFd peer(::accept(fd, nullptr, nullptr));
      const std::string hello("H\0\x0a\0NODESEEK\x63\0", 14);  // version 99
      [[maybe_unused]] auto n = ::send(peer.get(), hello.data(), hello.size(), MSG_NOSIGNAL);
      char buffer[64];
      while (::recv(peer.get(), buffer, sizeof buffer, 0) > 0) {
      }
    }
  });
  auto list = watcher({});
  EXPECT_EQ(list->wait_exit(), 0);
  auto attach = watcher({"5"});
  EXPECT_EQ(attach->wait_exit(), 1);
  door.join();
  const std::string errors = watcher_errors();
  EXPECT_NE(errors.find("the door speaks watch protocol version 99, this nodeseek-watch speaks "
                        "version 1; use the nodeseek-watch built with that door"),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("no door is running on node 5"), std::string::npos) << errors;
}

}  // namespace
