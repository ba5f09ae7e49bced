// End-to-end: the door as today's BBSes start it. DOOR32.SYS with an
// inherited socket or serial handle, files with LF line ends, a serial line
// without modem lines, the sysop's log, nothing for the sysop on the
// caller's line, and drop files in directories whose names differ in case.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/caller_terminal.h"
#include "tests/e2e/door_node.h"
#include "tests/e2e/serial_pair.h"
#include "tests/support/drop_files.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using e2e::CallerLine;
using e2e::CallerTerminal;
using e2e::SerialPair;
using testing_support::count_of;
using testing_support::door32_sys;
using testing_support::DoorSys;
using testing_support::expect_in;
using testing_support::lf_only;
using testing_support::lines_text;
using testing_support::PcboardSys;

// This file's tests keep a suite name of their own.
using BbsNode = e2e::DoorNode;

// A remote caller on COM1 with ten lines to the page, on node 3.
DoorSys node3_door_sys() {
  DoorSys d;
  d.node = "3";
  return d;
}

// Through the banner into the menu, the instructions, and out with X.
void short_session(CallerTerminal& t) {
  ASSERT_TRUE(t.wait_for("Press (Enter) to continue:")) << t.screen();
  ASSERT_TRUE(t.type_and_wait("\r", "Command? ")) << t.screen();
  ASSERT_TRUE(t.type_and_wait("i ns\r", "press any key..")) << t.screen();
  expect_in(t.received(), "NODE SEEK 2.0 - Instructions");
  ASSERT_TRUE(t.type_and_wait(" ", "Command? ")) << t.screen();
  ASSERT_TRUE(t.type_and_wait("x\r", "Returning to system")) << t.screen();
}

TEST_F(BbsNode, SocketDoorFromDoor32SysStartedFromABbsInATerminal) {
  dir.write("DOOR32.SYS", door32_sys(2, 5, "\r\n", "Test BBS", "12"));
  CallerLine line;
  line.kind = CallerLine::Kind::kSocket;
  line.handle = 5;
  line.telnet = true;
  line.bbs_terminal = true;
  auto t = start({"DOOR32.SYS"}, {}, line);
  short_session(*t);
  EXPECT_EQ(t->wait_exit(), 0) << standard_error();
  EXPECT_EQ(t->bbs_terminal_output(), "");  // a remote door takes no console
  EXPECT_EQ(t->received().find("command paramameter"), std::string::npos);
  expect_in(standard_error(),
            "NODESEEK node 3: session start: MARY SMITH, remote at 38400 on port 1, drop file "
            "DOOR32.SYS\n");
  expect_in(standard_error(),
            "NODESEEK node 3: session end: the caller left, 0 minutes used, exit code 0\n");
}

TEST_F(BbsNode, NodeseekLinkWinsOverTheDoor32Handle) {
  dir.write("DOOR32.SYS", door32_sys(2, 9, "\n", "Test BBS", "12"));  // nothing is open under 9
  auto t = start({"DOOR32.SYS"}, {"NODESEEK_LINK=stdio"});
  short_session(*t);
  EXPECT_EQ(t->wait_exit(), 0) << standard_error();
}

TEST_F(BbsNode, SerialHandleFromDoor32Sys) {
  dir.write("DOOR32.SYS", door32_sys(1, 6, "\n", "Test BBS", "12"));
  CallerLine line;
  line.kind = CallerLine::Kind::kHandle;
  line.handle = 6;
  auto t = start({"DOOR32.SYS"}, {}, line);
  short_session(*t);
  EXPECT_EQ(t->wait_exit(), 0) << standard_error();
  EXPECT_EQ(count_of(standard_error(),
                     "handle 6: the modem lines cannot be read; the carrier counts as present"),
            1)
      << standard_error();
}

// A remote caller's DOOR.SYS, the caller at the far end of a serial pair.
struct SerialNode : BbsNode {
  std::unique_ptr<CallerTerminal> start_on(const SerialPair& pair,
                                           std::vector<std::string> environment = {}) {
    dir.write("DOOR.SYS", node3_door_sys().text());
    CallerLine line;
    line.kind = CallerLine::Kind::kDevice;
    line.device = pair.caller();
    environment.push_back("NODESEEK_LINK=serial:" + pair.door());
    return start({"DOOR.SYS"}, environment, line);
  }
};

TEST_F(SerialNode, SessionOverASocatPair) {
  SerialPair pair(fs::current_path());
  ASSERT_TRUE(pair.ready());
  auto t = start_on(pair);
  short_session(*t);
  EXPECT_EQ(t->wait_exit(), 0) << standard_error();
  EXPECT_EQ(count_of(standard_error(), "the modem lines cannot be read"), 1) << standard_error();
}

// What the log says of the carrier on a line whose modem lines cannot be
// read, on each setting.
constexpr const char* kCarrierDetectedNote =
    "the modem lines cannot be read; the carrier counts as present";
constexpr const char* kCarrierIgnoredNote =
    "NODESEEK_CARRIER=ignore: the modem lines are not read; the carrier counts as present while "
    "the line is open";

struct PulledCable {
  const char* name;
  const char* carrier;
  const char* said;
  const char* never_said;
};

class SerialLineGone : public SerialNode, public ::testing::WithParamInterface<PulledCable> {};

// The host reports the line gone: no modem is there to take off hook, and
// the node is free at once, as at a socket's end.
TEST_P(SerialLineGone, FreesTheNodeAtOnce) {
  auto pair = std::make_unique<SerialPair>(fs::current_path());
  ASSERT_TRUE(pair->ready());
  auto t = start_on(*pair, {std::string("NODESEEK_CARRIER=") + GetParam().carrier});
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  const auto pulled = std::chrono::steady_clock::now();
  pair.reset();  // the cable is pulled
  EXPECT_EQ(t->wait_exit(std::chrono::seconds(30)), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - pulled, std::chrono::milliseconds(500));
  const std::string logged = standard_error();
  expect_in(logged, "door-line: the line has hung up, or its device has gone");
  expect_in(logged, "the caller closed the line");
  EXPECT_EQ(count_of(logged, GetParam().said), 1) << logged;
  EXPECT_EQ(logged.find(GetParam().never_said), std::string::npos) << logged;
}

INSTANTIATE_TEST_SUITE_P(
    Carrier, SerialLineGone,
    ::testing::Values(PulledCable{"Detected", "detect", kCarrierDetectedNote, kCarrierIgnoredNote},
                      PulledCable{"Ignored", "ignore", kCarrierIgnoredNote, "cannot be read"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialNode, CarrierIgnored) {
  SerialPair pair(fs::current_path());
  ASSERT_TRUE(pair.ready());
  auto t = start_on(pair, {"NODESEEK_CARRIER=ignore"});
  short_session(*t);
  EXPECT_EQ(t->wait_exit(), 0) << standard_error();
  EXPECT_EQ(count_of(standard_error(), kCarrierIgnoredNote), 1) << standard_error();
}

// Rows of the caller's screen that begin with a telephone number.
int listed_rows(CallerTerminal& t) {
  int rows = 0;
  for (int row = 0; row < 25; ++row) {
    const std::string text = t.row(row);
    rows += text.size() > 4 && std::isdigit(static_cast<unsigned char>(text[0])) && text[3] == '-';
  }
  return rows;
}

TEST_F(BbsNode, LfOnlyDoorSysConfigurationInstructionsAndList) {
  dir.write("DOOR.SYS", node3_door_sys().text(DoorSys::kShortForm, "\n"));
  dir.write("inst.doc", lf_only(dir.read("inst.doc")));
  dir.write("BBSROLL", lf_only(dir.read("BBSROLL")));
  dir.write("nodeseek.cfg", lf_only(dir.read("nodeseek.cfg")));
  const std::string instructions = dir.read("inst.doc");
  ASSERT_EQ(instructions.find('\r'), std::string::npos);
  auto t = start({"DOOR.SYS"});
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();  // a remote session
  ASSERT_TRUE(t->type_and_wait("\r", "Command? ")) << t->screen();
  const size_t before = t->received().size();
  ASSERT_TRUE(t->type_and_wait("i ns\r", "press any key..")) << t->screen();
  const std::string shown = t->received().substr(before);
  const size_t first = shown.find("NODE SEEK 2.0 - Instructions");
  ASSERT_NE(first, std::string::npos);
  const size_t last = shown.find("press any key..");
  for (size_t at = shown.find('\n', first); at < last; at = shown.find('\n', at + 1)) {
    ASSERT_EQ(shown[at - 1], '\r') << "a line feed without CR at " << at;
  }
  // The last lines of the instructions stand at the left margin: no stairs.
  const size_t tail = instructions.rfind('\n', instructions.size() - 2);
  std::string last_line = instructions.substr(tail + 1);
  last_line.erase(last_line.find_last_not_of(" \n") + 1);
  if (!last_line.empty()) {
    EXPECT_NE(t->screen().find("\n" + last_line.substr(0, 20)), std::string::npos) << t->screen();
  }
  ASSERT_TRUE(t->type_and_wait(" ", "Command? ")) << t->screen();
  // The whole list, ten lines to the page from line 21 of the DOOR.SYS: each
  // board at the left margin.
  ASSERT_TRUE(t->type_and_wait("v\r", "More: ")) << t->screen();
  EXPECT_GE(listed_rows(*t), 8) << t->screen();
  ASSERT_TRUE(t->type_and_wait("n\r", "Press any key to return to Menu.")) << t->screen();
  ASSERT_TRUE(t->type_and_wait(" ", "Command? "));
  ASSERT_TRUE(t->type_and_wait("a\r", "Three Digit Area Code")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("212\r", "More: ")) << t->screen();
  EXPECT_GE(listed_rows(*t), 7) << t->screen();
  ASSERT_TRUE(t->type_and_wait("n\r", "Command? ")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("x\r", "Returning to system")) << t->screen();
  EXPECT_EQ(t->wait_exit(), 0) << standard_error();
}

// "1994-03-01 12:00:00 node 3: " and some text: 9 stands for any digit.
// (No std::regex: GCC 12's trips the address sanitizer at -O3.)
bool stamped_for_node_3(std::string_view line) {
  constexpr std::string_view kShape = "9999-99-99 99:99:99 node 3: ";
  if (line.size() <= kShape.size()) return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kShape[i] == '9' ? !digit : line[i] != kShape[i]) return false;
  }
  return true;
}

TEST_F(BbsNode, TheLogFileHasDateTimeAndNodeOnEveryLine) {
  dir.write("DOOR.SYS", node3_door_sys().text());
  const std::string log_path = (fs::current_path() / "nodes.log").string();
  dir.write("nodes.log", "");
  auto t = start({"DOOR.SYS"}, {"NODESEEK_LOG=" + log_path});
  short_session(*t);
  EXPECT_EQ(t->wait_exit(), 0);
  const std::string lines_logged = dir.read("nodes.log");
  size_t from = 0, lines = 0;
  for (size_t end; (end = lines_logged.find('\n', from)) != std::string::npos;
       from = end + 1, ++lines) {
    EXPECT_TRUE(stamped_for_node_3(std::string_view(lines_logged).substr(from, end - from)))
        << lines_logged.substr(from, end - from);
  }
  EXPECT_EQ(lines, 4u) << lines_logged;
  expect_in(lines_logged, "node 3: command paramameter DOOR.SYS\n");
  expect_in(lines_logged,
            "node 3: session start: MARY SMITH, remote at 2400 on port 1, drop file DOOR.SYS\n");
  expect_in(lines_logged, "node 3: caller's terminal: ansi, no cursor report\n");
  expect_in(lines_logged, "node 3: session end: the caller left, 0 minutes used, exit code 0\n");
  EXPECT_EQ(standard_error(), "");
}

TEST_F(BbsNode, ASessionWithStandardErrorOnTheCallersLineShowsTheCallerOnlyTheDoor) {
  dir.write("PCBOARD.SYS", PcboardSys().as_string());
  CallerLine line;
  line.stderr_on_line = true;
  auto t = start({"PCBOARD.SYS"}, {}, line);
  short_session(*t);
  EXPECT_EQ(t->wait_exit(), 0);
  for (const char* sysop_text : {"command paramameter", "NODESEEK", "session", "PCBOARD.SYS"}) {
    EXPECT_EQ(t->received().find(sysop_text), std::string::npos) << sysop_text;
  }
}

// A door that cannot start, with standard error on the caller's line: the
// log file says why. Once the drop file has been read nothing reaches the
// caller; a door that ends before (no drop file, no configuration, a bad
// setting) has no session, and says why on standard error whatever that is.
struct StartFailure {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> environment;
  bool remove_configuration;
  int exit_code;
  const char* explained;
  bool before_the_drop_file;
};

class StartFailures : public BbsNode, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(StartFailures, AreExplainedInTheLogAndBeforeASessionOnStandardError) {
  const StartFailure& c = GetParam();
  dir.write("DOOR.SYS", node3_door_sys().text(DoorSys::kShortForm, "\n"));
  // Handle 0: the terminal, no socket.
  dir.write("DOOR32.SYS", door32_sys(2, 0, "\r\n", "Test BBS", "12"));
  fs::create_directory("nohandle");
  dir.write("nohandle/DOOR32.SYS",
            lines_text({"2", "none", "38400", "BBS", "1", "A B", "a", "10", "10", "1", "1"}, "\n"));
  if (c.remove_configuration) fs::remove("nodeseek.cfg");
  CallerLine line;
  line.stderr_on_line = true;
  auto quiet = start(c.args, c.environment, line);
  EXPECT_EQ(quiet->wait_exit(), c.exit_code);
  if (c.before_the_drop_file) {
    expect_in(quiet->received(), c.explained);
  } else {
    EXPECT_EQ(quiet->received(), "");
  }

  auto t = start(c.args, logged(c.environment), line);
  EXPECT_EQ(t->wait_exit(), c.exit_code);
  if (c.before_the_drop_file) {
    expect_in(t->received(), c.explained);
  } else {
    EXPECT_EQ(t->received(), "");
  }
  expect_in(log(), c.explained);
  expect_in(log(), "end, exit code " + std::to_string(c.exit_code) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartFailures,
    ::testing::Values(StartFailure{"MissingDropFile",
                                   {"node2/DOOR.SYS"},
                                   {},
                                   false,
                                   1,
                                   "ERROR: Unable to open: node2/DOOR.SYS",
                                   true},
                      StartFailure{"MissingConfiguration",
                                   {"DOOR.SYS"},
                                   {},
                                   true,
                                   2,
                                   "CONFIURATION FILE NOT FOUND!",
                                   true},
                      StartFailure{"BadLinkSetting",
                                   {"DOOR.SYS"},
                                   {"NODESEEK_LINK=modem"},
                                   false,
                                   1,
                                   "NODESEEK_LINK must be stdio, fd:N or serial:DEVICE",
                                   true},
                      StartFailure{"BadCarrierSetting",
                                   {"DOOR.SYS"},
                                   {"NODESEEK_CARRIER=maybe"},
                                   false,
                                   1,
                                   "NODESEEK_CARRIER must be detect or ignore",
                                   true},
                      StartFailure{"Door32HandleThatIsNoSocket",
                                   {"DOOR32.SYS"},
                                   {},
                                   false,
                                   1,
                                   "caller's link: fd:0 is not a connected socket",
                                   false},
                      StartFailure{
                          "Door32WithoutAHandle",
                          {"nohandle/DOOR32.SYS"},
                          {},
                          false,
                          1,
                          "caller's link: DOOR32.SYS gives comm type 2 but no usable handle",
                          false}),
    [](const auto& info) { return std::string(info.param.name); });

// No BBS starts a door without a drop file: the sysop is at the terminal, and
// the usage line goes to standard error whatever that is, and to the log.
// No session was started, so no end line follows it.
TEST_F(BbsNode, WithoutADropFileTheUsageGoesToStandardError) {
  CallerLine line;
  line.stderr_on_line = true;
  auto t = start({}, {}, line);
  EXPECT_EQ(t->wait_exit(), 1);
  EXPECT_NE(t->received().find("usage: nodeseek DROPFILE [PORT:hhhh:n]"), std::string::npos)
      << t->received();
  EXPECT_EQ(t->received().find("exit code"), std::string::npos) << t->received();

  auto help = start({"--help"}, {}, line);
  EXPECT_EQ(help->wait_exit(), 0);
  EXPECT_NE(help->received().find("usage: nodeseek DROPFILE [PORT:hhhh:n]"), std::string::npos);
  EXPECT_EQ(help->received().find("exit code"), std::string::npos) << "help is not a session";

  auto logged_too = start({}, logged(), line);
  EXPECT_EQ(logged_too->wait_exit(), 1);
  expect_in(logged_too->received(), "usage: nodeseek DROPFILE [PORT:hhhh:n]");
  expect_in(log(), "usage: nodeseek DROPFILE [PORT:hhhh:n]");
  EXPECT_EQ(log().find("exit code"), std::string::npos) << log();
}

TEST_F(BbsNode, DropFilesInDirectoriesWhoseNamesDifferOnlyInCase) {
  fs::create_directory("Node1");
  fs::create_directory("node1");
  PcboardSys mine, other;
  mine.text(84, "MARY SMITH", 25);
  other.text(84, "OTTO OTHER", 25);
  dir.write("node1/PCBOARD.SYS", mine.as_string());
  dir.write("Node1/PCBOARD.SYS", other.as_string());
  const auto untouched = fs::last_write_time("Node1/PCBOARD.SYS");
  const auto before = fs::last_write_time("node1/PCBOARD.SYS");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto t = start({"node1/PCBOARD.SYS"});
  short_session(*t);
  EXPECT_EQ(t->wait_exit(), 0);
  expect_in(standard_error(), "session start: MARY SMITH");
  EXPECT_NE(fs::last_write_time("node1/PCBOARD.SYS"), before);  // written back here
  EXPECT_EQ(fs::last_write_time("Node1/PCBOARD.SYS"), untouched);
  EXPECT_EQ(dir.read("Node1/PCBOARD.SYS"), other.as_string());
}

}  // namespace
