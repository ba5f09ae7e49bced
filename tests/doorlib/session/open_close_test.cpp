// Tests of opening and closing a session: the drop-file choice, the PORT
// argument, the exit reason and message, and the write-back of PCBOARD.SYS.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "doorlib/door.h"
#include "pc/pc.h"
#include "tests/support/case_names.h"
#include "tests/support/drop_files.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::Argument;
using testing_support::DoorSys;
using testing_support::exit_code_of;
using testing_support::PcboardSys;
using testing_support::Scratch;
using testing_support::TestMachine;

// A local PCBOARD.SYS session in a scratch directory.
struct Session : ::testing::Test {
  // Stores the image under the upper-case name, the one the tests open as "pcboard.sys",
  // "Pcboard.Sys" or "PCBOARD.SYS".
  void write(const PcboardSys& f) { dir.write("PCBOARD.SYS", f.as_string()); }
  // Each argument is kept in a member Argument, so the buffer open_door gets, and upper-cases in
  // place, outlives the call and a test can read it back through path_; an extra not given is
  // passed as null.
  void open(const char* path = "pcboard.sys", const char* extra1 = nullptr,
            const char* extra2 = nullptr) {
    path_ = std::make_unique<Argument>(path);
    if (extra1) extra1_ = std::make_unique<Argument>(extra1);
    if (extra2) extra2_ = std::make_unique<Argument>(extra2);
    open_door(path_->text, extra1 ? extra1_->text : nullptr, extra2 ? extra2_->text : nullptr);
  }

  TestMachine tm;
  Scratch dir;
  std::unique_ptr<Argument> path_, extra1_, extra2_;
};

// The path is lower case, so the upper-casing shows in path_; PCB set means the file was read as
// PCBOARD.SYS, and a non-null display_buffer means open allocated it.
TEST_F(Session, LowerCasePathIsPcboardSysAndIsUpperCased) {
  write(PcboardSys::local_session());
  open("pcboard.sys");
  EXPECT_STREQ(path_->text, "PCBOARD.SYS");
  EXPECT_EQ(PCB, 1);
  EXPECT_EQ(local, 1);
  EXPECT_NE(display_buffer, nullptr);
  EXPECT_FALSE(std::string(todays_date_MMDDYY).empty());
  EXPECT_STREQ(start_time, "12:00:00");
}

// Two nodes whose directories differ only in case: each session reads and
// writes back its own file.
TEST_F(Session, TheDropFileOpensAsGivenWhenItExists) {
  // Two directories whose names differ only in case, each with its own PCBOARD.SYS that differs at
  // the name field, offset 84, 25 bytes.
  std::filesystem::create_directory("Node1");
  std::filesystem::create_directory("node1");
  PcboardSys mine = PcboardSys::local_session();
  mine.text(84, "MARY SMITH", 25);
  PcboardSys other = PcboardSys::local_session();
  other.text(84, "OTTO OTHER", 25);
  dir.write("node1/PCBOARD.SYS", mine.as_string());
  dir.write("Node1/PCBOARD.SYS", other.as_string());
  open("node1/PCBOARD.SYS");
  EXPECT_STREQ(fullname, "MARY SMITH");
  EXPECT_STREQ(path_->text, "NODE1/PCBOARD.SYS");  // the argument is upper-cased as before
  // A credit makes the written image differ from the one read, so the last check can tell which
  // file got the write-back.
  time_credit = 5;
  close_door();
  EXPECT_EQ(dir.read("Node1/PCBOARD.SYS"), other.as_string());
  EXPECT_NE(dir.read("node1/PCBOARD.SYS"), mine.as_string());  // written back here
}

// The file lies as Node2/pcboard.sys while the argument uses upper case and a backslash; PCB set
// shows the lookup matched it despite case and separator.
TEST_F(Session, WithoutTheExactNameTheDosLookupFindsTheFile) {
  std::filesystem::create_directory("Node2");
  write(PcboardSys::local_session());
  std::filesystem::rename("PCBOARD.SYS", "Node2/pcboard.sys");
  open("NODE2\\PCBOARD.SYS");
  EXPECT_EQ(PCB, 1);
}

// No file exists, so open ends the program; both the screen row and the log line carry the
// argument in the case it was given, not the upper-cased copy.
TEST_F(Session, MessagesNameTheDropFileAsGiven) {
  tm.log_to_file("log.txt");
  // exit_code_of gives the exit code of an ended program, and -1 when the call returned without
  // ending it, as the later tests rely on.
  EXPECT_EQ(exit_code_of([&] { open("node9/Door.Sys"); }), 1);
  EXPECT_EQ(tm.row_text(1), "ERROR: Unable to open: node9/Door.Sys");
  EXPECT_NE(tm.log_text().find("node -: ERROR: Unable to open: node9/Door.Sys\n"),
            std::string::npos)
      << tm.log_text();
}

TEST_F(Session, Door32SysIsChosenByItsNameInAnyCase) {
  dir.write("door32.sys",
            "2\r\n6\r\n57600\r\nBBS\r\n1\r\nANN LEE\r\nann\r\n10\r\n30\r\n1\r\n2\r\n");
  open("door32.sys");
  EXPECT_EQ(DOOR32, 1);
  EXPECT_EQ(GAP, 0);
  EXPECT_EQ(comm_type, 2);
  EXPECT_EQ(comm_handle, 6);
  EXPECT_EQ(local, 0);
  EXPECT_EQ(port_active, 1);  // the first COM port, which the program puts on the handle
  EXPECT_STREQ(fullname, "ANN LEE");
}

// Byte 111 holds the node, logged as "node 7"; run_for(125) moves the clock from 12:00:00 to
// 12:02:05, which counts as 2 whole minutes, and sysop_exit gives the reason. The end line carries
// the exit code, so it is checked only after exit_program and shutdown.
TEST_F(Session, TheLogHasALineAtTheStartAndOneAtTheEnd) {
  tm.log_to_file("log.txt");
  PcboardSys f = PcboardSys::local_session();
  f.text(84, "MARY SMITH", 25);
  f.bytes[111] = 7;  // node 7
  write(f);
  open("Pcboard.Sys");
  tm.run_for(125);
  sysop_exit = 1;
  DUMP_USER = 1;
  close_door();
  EXPECT_EQ(exit_code_of([] { pc::exit_program(1); }), 1);
  tm.machine().shutdown();
  EXPECT_EQ(tm.log_text(),
            "1994-03-01 12:00:00 node 7: session start: MARY SMITH, local, drop file "
            "Pcboard.Sys\n"
            "1994-03-01 12:02:05 node 7: session end: the sysop ended it, 2 minutes used, exit "
            "code 1\n");
}

// seconds pass after open; counted is truncated to whole minutes: 30 s gives "0 minutes", 65 s "1
// minute" and 125 s "2 minutes", with the singular only for one.
struct MinutesCase {
  const char* name;
  int seconds;          // from the start to the end
  const char* counted;  // in the end line
};

class MinutesUsed : public Session, public ::testing::WithParamInterface<MinutesCase> {};

// With no exit flag set, the end reason reads "Ctrl-Break or an end request".
TEST_P(MinutesUsed, TheEndLineCountsThemInWords) {
  tm.log_to_file("log.txt");
  write(PcboardSys::local_session());
  open("PCBOARD.SYS");
  tm.run_for(GetParam().seconds);
  DUMP_USER = 1;
  close_door();
  EXPECT_EQ(exit_code_of([] { pc::exit_program(1); }), 1);
  tm.machine().shutdown();
  EXPECT_NE(tm.log_text().find(std::string("session end: Ctrl-Break or an end request, ") +
                               GetParam().counted + " used, exit code 1\n"),
            std::string::npos)
      << tm.log_text();
}

INSTANTIATE_TEST_SUITE_P(Counts, MinutesUsed,
                         ::testing::Values(MinutesCase{"None", 30, "0 minutes"},
                                           MinutesCase{"One", 65, "1 minute"},
                                           MinutesCase{"Two", 125, "2 minutes"}),
                         [](const auto& info) { return std::string(info.param.name); });

// line1 is the first line of DOOR.SYS, the COM port; logged is a part of the expected log line.
struct PortCheckCase {
  const char* name;
  const char* line1;
  const char* logged;  // nullptr: nothing
};

class PortCheck : public Session, public ::testing::WithParamInterface<PortCheckCase> {};

// Nothing would reach the caller: the session ends before it starts, and
// the log says why.
TEST_P(PortCheck, ARemoteSessionWithoutAUartEndsAtOnceAndIsLogged) {
  tm.log_to_file("log.txt");
  DoorSys drop_file;
  drop_file.com_port = GetParam().line1;
  dir.write("DOOR.SYS", drop_file.text());
  // -1 here means open_door returned and the session went on.
  const int code = exit_code_of([&] { open("DOOR.SYS"); });
  const std::string log = tm.log_text();
  if (GetParam().logged) {
    EXPECT_EQ(code, 1);
    EXPECT_NE(log.find(GetParam().logged), std::string::npos) << log;
    EXPECT_NE(log.find("nobody can use it, so it ends"), std::string::npos) << log;
    EXPECT_EQ(port_active, 0);  // the port was never opened
  } else {
    EXPECT_EQ(code, -1);
    EXPECT_EQ(log.find("remote session on"), std::string::npos) << log;
  }
}

// COM1 opens and COM0 is local; COM5 and COM7 lie past COM1-COM4; COM9 is checked only for the
// start of its line; "COM1" without its colon reads as no COM port at all.
INSTANTIATE_TEST_SUITE_P(
    Lines, PortCheck,
    ::testing::Values(
        PortCheckCase{"Com1", "COM1:", nullptr}, PortCheckCase{"Com0IsLocal", "COM0:", nullptr},
        PortCheckCase{"Com5", "COM5:",
                      "DOOR.SYS: a remote session on port 5, which is none of COM1-COM4, and no "
                      "PORT argument names a UART"},
        PortCheckCase{"Com7", "COM7:",
                      "DOOR.SYS: a remote session on port 7, which is none of COM1-COM4, and no "
                      "PORT argument names a UART"},
        PortCheckCase{"Com9", "COM9:", "DOOR.SYS: a remote session on port 9"},
        PortCheckCase{"Malformed", "COM1",
                      "DOOR.SYS: a remote session on no COM port, which is none of COM1-COM4"}),
    [](const auto& info) { return std::string(info.param.name); });

// A local session is the sysop's own: with no console to show it on,
// nobody can use it.
TEST(LocalSession, WithNoConsoleEndsAtOnceAndIsLogged) {
  // The same 12:00 start as the other tests, but with no console.
  TestMachine tm(host::LocalTime{1994, 3, 1, 2, 12, 0, 0, 0}, /*with_console=*/false);
  Scratch dir;
  tm.log_to_file("log.txt");
  const PcboardSys f = PcboardSys::local_session();
  dir.write("PCBOARD.SYS", f.as_string());
  Argument path("PCBOARD.SYS");
  EXPECT_EQ(exit_code_of([&] { open_door(path.text, nullptr, nullptr); }), 1);
  EXPECT_NE(tm.log_text().find("PCBOARD.SYS: a local session with no console: nobody can use it, "
                               "so it ends"),
            std::string::npos)
      << tm.log_text();
  // The session ended inside open, before any write-back, so the file keeps its bytes.
  EXPECT_EQ(dir.read("PCBOARD.SYS"), f.as_string());
}

// With a console the local session opens and open_door returns, hence -1.
TEST_F(Session, ALocalSessionWithAConsoleOpens) {
  write(PcboardSys::local_session());
  EXPECT_EQ(exit_code_of([&] { open("PCBOARD.SYS"); }), -1);
  EXPECT_EQ(local, 1);
}

// A drop file of junk leaves the session record at its defaults, which make
// a remote session on no UART or a local one; with no console, as a BBS
// runs its doors, either ends at once.
struct JunkCase {
  // bytes makes the contents when the test runs, so the megabyte line is built only for its own
  // cases.
  const char* name;
  const char* file_name;
  std::string (*bytes)();
};

std::string binary_junk() {
  return testing_support::binary_junk(12345, 4000);
}
// 4096 NULs, one byte past the 4095 the DOOR.SYS reader takes.
std::string nuls() {
  return std::string(4096, '\0');
}
// 1 << 20 is 1,048,576 bytes with no line end, far past that limit.
std::string one_long_line() {
  return std::string(1 << 20, 'A');
}

class JunkDropFile : public ::testing::TestWithParam<JunkCase> {};

TEST_P(JunkDropFile, EndsTheSessionAtOnce) {
  TestMachine tm(host::LocalTime{1994, 3, 1, 2, 12, 0, 0, 0}, /*with_console=*/false);
  Scratch dir;
  tm.log_to_file("log.txt");
  dir.write(GetParam().file_name, GetParam().bytes());
  Argument path(GetParam().file_name);
  EXPECT_EQ(exit_code_of([&] { open_door(path.text, nullptr, nullptr); }), 1);
  EXPECT_NE(tm.log_text().find("nobody can use it, so it ends"), std::string::npos)
      << tm.log_text();
  // The clock has not moved: the session ends without waiting for input or a delay.
  EXPECT_EQ(tm.seconds(), 0);  // nothing waited
}

INSTANTIATE_TEST_SUITE_P(
    Files, JunkDropFile,
    ::testing::Values(JunkCase{"DoorSysBinary", "DOOR.SYS", binary_junk},
                      JunkCase{"DoorSysNuls", "DOOR.SYS", nuls},
                      JunkCase{"DoorSysOneLongLine", "DOOR.SYS", one_long_line},
                      JunkCase{"CallinfoBinary", "CALLINFO.BBS", binary_junk},
                      JunkCase{"CallinfoNuls", "CALLINFO.BBS", nuls},
                      JunkCase{"CallinfoOneLongLine", "CALLINFO.BBS", one_long_line},
                      JunkCase{"Door32Binary", "DOOR32.SYS", binary_junk},
                      JunkCase{"Door32Nuls", "DOOR32.SYS", nuls},
                      JunkCase{"Door32OneLongLine", "DOOR32.SYS", one_long_line}),
    [](const auto& info) { return std::string(info.param.name); });

// With no path the message ends at the colon with nothing after it.
TEST_F(Session, NoDropFilePathEndsWithTheOpenError) {
  EXPECT_EQ(exit_code_of([&] { open_door(nullptr, nullptr, nullptr); }), 1);
  EXPECT_EQ(tm.row_text(1), "ERROR: Unable to open:");
}

// "PORT:3F8" has no IRQ part; the usage line shows the full form, an address of four hex digits
// and an IRQ.
TEST_F(Session, MalformedPortArgumentEndsWithTheUsage) {
  write(PcboardSys::local_session());
  EXPECT_EQ(exit_code_of([&] { open("PCBOARD.SYS", "PORT:3F8"); }), 1);
  EXPECT_EQ(tm.row_text(0), "Error in \"PORT\" usage: PORT:03F8:4");
}

// Both extras carry a PORT; the second is applied last, so the base is 0x2E8, not 0x2F8.
TEST_F(Session, PortInTheSecondExtraArgumentWins) {
  write(PcboardSys::local_session());
  open("PCBOARD.SYS", "PORT:2F8:3", "PORT:2E8:5");
  EXPECT_EQ(com_base, 0x2E8);
}

// USERSFILE asks for a users file, and with no path for it open ends with this message.
TEST_F(Session, UsersFileWithoutAPathFails) {
  write(PcboardSys::local_session());
  USERSFILE = 1;
  EXPECT_EQ(exit_code_of([&] { open("PCBOARD.SYS"); }), 1);
  EXPECT_EQ(tm.row_text(0), "Unable to open USERS file!");
}

// After one allocation every other fails, so the display buffer, allocated after the drop-file
// image, is the one refused.
TEST_F(Session, NoMemoryForTheDisplayBuffer) {
  write(PcboardSys::local_session());
  tm.machine().fail_allocations_after(1);  // the drop-file image still fits
  EXPECT_EQ(exit_code_of([&] { open("PCBOARD.SYS"); }), 1);
  EXPECT_EQ(tm.row_text(0), "Unable to allocate memory");
}

// Worked through: the file brings 7 minutes of credit, which open moves to time_credit_old,
// leaving time_credit at 0; 61 seconds later check_time_left takes a minute, 45 to 44 at offset
// 109, and adjust_time_allowed(3) grants 3, so offset 78 is written as 7 + 3 = 10. Every other
// byte must come back as read.
TEST_F(Session, CloseWritesTheImageBackByteForByte) {
  PcboardSys f = PcboardSys::local_session();
  f.word(78, 7);  // credit brought by the drop file
  write(f);
  open();
  EXPECT_EQ(time_credit_old, 7);
  EXPECT_EQ(time_credit, 0);
  tm.run_for(61);  // a minute used
  check_time_left();
  adjust_time_allowed(3);
  sysop_hot_key(0x3E00);  // F4: page bell on
  sysop_hot_key(0x3100);  // Alt-N
  close_door();
  PcboardSys expected = f;
  expected.word(78, 10);   // 7 brought + 3 granted
  expected.word(109, 44);  // 45 - 1 minute
  expected.flag(4, true);
  expected.bytes[8] = 'N';
  EXPECT_EQ(dir.read("PCBOARD.SYS"), expected.as_string());
}

// The file read is the file written: another file put in its place during
// the session is left alone, and the one the door opened gets the image.
TEST_F(Session, TheWriteBackGoesThroughTheHandleTheFileWasReadWith) {
  PcboardSys f = PcboardSys::local_session();
  write(f);
  open();
  // The renamed file is still the one open_door opened; a new PCBOARD.SYS of 128 'S' bytes takes
  // its name.
  std::filesystem::rename("PCBOARD.SYS", "READ.SYS");
  const std::string stranger(128, 'S');
  dir.write("PCBOARD.SYS", stranger);
  time_credit = 4;
  close_door();
  EXPECT_EQ(dir.read("PCBOARD.SYS"), stranger);
  PcboardSys expected = f;
  expected.word(78, 11);  // 7 brought + 4
  EXPECT_EQ(dir.read("READ.SYS"), expected.as_string());
}

// This image uses another layout: the name sits at offset 14 rather than 84 and the credit word at
// 119. The time allowed is 3600 s, so time_limit is 60 minutes, and with logon at 11:30 and the
// clock at 12:00, 30 of them are left. The credit 4 is written back at 119 low byte first.
TEST_F(Session, Layout12CreditGoesToByte119AndMinutesAreComputed) {
  PcboardSys f;
  f.bytes.fill(' ');
  f.flag(0, true);
  f.text(10, "Loca", 4);
  f.text(14, "MARY SMITH", 25);
  f.word(70, 7);
  f.bytes[76 + 0] = 0;
  f.bytes[76 + 1] = 0;
  f.bytes[76 + 2] = 0x61;  // 3600 seconds: 0.878... × 2^12
  f.bytes[76 + 3] = 140;
  f.text(84, "11:30", 5);
  f.word(119, 4);
  write(f);
  open();
  EXPECT_EQ(time_limit, 60);
  EXPECT_EQ(min_left, 30);  // logged on at 11:30, now 12:00
  close_door();
  EXPECT_EQ(dir.read("PCBOARD.SYS").substr(119, 2), std::string("\x04\x00", 2));
}

// Logon at 11:00 and an event at 12:40 with flag 117 set: 12:40 less 11:00 is 100 minutes, so
// min_left is cut to 100 and the warning shows on row 1.
TEST_F(Session, EventCutsTheTimeAtOpenWithAWarning) {
  PcboardSys f = PcboardSys::local_session();
  f.text(56, "11:00", 5);
  f.text(112, "12:40", 5);
  f.flag(117, true);
  write(f);
  open();
  EXPECT_EQ(min_left, 100);  // from the logon time, not from now
  EXPECT_EQ(tm.row_text(1), "Warning, Time adjusted due to upcoming event!");
}

// first and second are the exit flags set before close; option is the exit reason close_door
// should leave.
struct ReasonCase {
  const char* name;
  int16_t *first, *second;
  int option;
  const char* message;  // on the local screen
};

class ExitReason : public Session, public ::testing::WithParamInterface<ReasonCase> {};

// The message may fall on any row, so rows 0 to 22 are joined and searched.
TEST_P(ExitReason, PrecedenceAndMessage) {
  write(PcboardSys::local_session());
  open();
  const ReasonCase& c = GetParam();
  if (c.first) *c.first = 1;
  if (c.second) *c.second = 1;
  close_door();
  EXPECT_EQ(option, c.option);
  std::string screen;
  for (int row = 0; row < 23; ++row) screen += tm.row_text(row) + "\n";
  EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
}

// Each pair sets two flags, and the one that should win gives option and message: carrier lost (1)
// over time expired (4) over keyboard timeout (2) over sysop (3); with none set, option is 0.
INSTANTIATE_TEST_SUITE_P(
    Flags, ExitReason,
    ::testing::Values(
        ReasonCase{"normal", nullptr, nullptr, 0, "Returning to system, Please wait..."},
        ReasonCase{"sysop", &sysop_exit, nullptr, 3,
                   "Sysop has requested your return to the board..."},
        ReasonCase{"timeout_over_sysop", &sysop_exit, &keyboard_timeout, 2,
                   "Automatic disconnect, Keyboard Timeout!"},
        ReasonCase{"expired_over_timeout", &keyboard_timeout, &time_expired, 4,
                   " Returning to system, time Expired!"},
        ReasonCase{"carrier_over_expired", &time_expired, &carrier_lost, 1, "CARRIER LOST!!"},
        ReasonCase{"carrier_over_sysop", &sysop_exit, &carrier_lost, 1, "CARRIER LOST!!"}),
    [](const auto& info) { return std::string(info.param.name); });

// take_output drops what open sent, so only the output of close is checked: the carrier loss sends
// no message to the link, and FORCEOFFHOOK gives one DTR drop and the command "ATH1\r".
TEST_F(Session, RemoteCarrierLossIsToldLocallyOnlyAndTakesTheModemOffHook) {
  PcboardSys f;  // remote, COM1
  write(f);
  FORCEOFFHOOK = 1;
  open();
  tm.link().take_output();
  carrier_lost = 1;
  close_door();
  EXPECT_EQ(tm.link().dtr_drops(), 1);
  EXPECT_EQ(tm.link().output(), "ATH1\r");
}

// The logoff message of a normal end: in colour 13 with graphics, plain
// without.
struct LogoffCase {
  // graphics goes into byte 11 of the image as 'Y' or 'N'; sent is the exact text expected on the
  // link.
  const char* name;
  char graphics;
  const char* sent;
};

class Logoff : public Session, public ::testing::WithParamInterface<LogoffCase> {};

// run_until waits, for at most 5 in the machine's time, until the transmit queue is empty, so
// nothing from open is left to mix with the logoff text after take_output clears it.
TEST_P(Logoff, NormalEndSendsTheMessage) {
  PcboardSys f;
  f.bytes[11] = static_cast<uint8_t>(GetParam().graphics);
  write(f);
  open();
  tm.run_until([] { return tqueue_len() == 0; }, 5);
  tm.link().take_output();
  close_door();
  EXPECT_EQ(tm.link().output(), GetParam().sent);
}

// Colour 13 is sent as ESC[1;35;40m, bright magenta on black; both forms end with six spaces and
// CR LF.
INSTANTIATE_TEST_SUITE_P(
    Graphics, Logoff,
    ::testing::Values(LogoffCase{"InColour13", 'Y',
                                 "\r\n\x1b[1;35;40mReturning to system, Please wait...      \r\n"},
                      LogoffCase{"WithoutGraphicsNoColour", 'N',
                                 "\r\nReturning to system, Please wait...      \r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
