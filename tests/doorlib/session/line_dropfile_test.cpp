// Tests of the line-oriented drop files: DOOR.SYS in its 31- and 52-line
// forms, CALLINFO.BBS and DOOR32.SYS, with either kind of line end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/doorlib/session_fixture.h"
#include "tests/support/case_names.h"

namespace {

using testing_support::Scratch;
using testing_support::TestMachine;

std::vector<std::string> door_sys_lines() {
  return {"COM1:",
          "2400",
          "8",
          "3",
          "19200",
          "Y",
          "N",
          "Y",
          "N",
          "JOHN SMITH",
          "SPRINGFIELD, IL",
          "217 555-0101",
          "217 555-0102",
          "SECRET",
          "50",
          "123",
          "01/31/90",
          "3600",
          "60",
          "GR",
          "20",
          "Y",
          "1,2,3",
          "2",
          "12/31/99",
          "42",
          "Z",
          "10",
          "20",
          "30",
          "500",
          "03/04/70",
          "C:\\PCB",
          "C:\\PCB\\GEN",
          "THE SYSOP",
          "SYSOP",
          "23:30",
          "Y",
          "N",
          "Y",
          "7",
          "15",
          "02/02/94",
          "10:15",
          "09:00",
          "12",
          "100",
          "1024",
          "2048",
          "Nice caller",
          "7",
          "9"};
}

std::string as_file(const std::vector<std::string>& lines, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += lines[i] + "\r\n";
  return text;
}

std::string lf_file(const std::vector<std::string>& lines, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += lines[i] + "\n";
  return text;
}

int read(Scratch& dir, const std::string& name, const std::string& text) {
  dir.write(name, text);
  if (name == "CALLINFO.BBS") WILDCAT = 1;
  if (name == "DOOR32.SYS") DOOR32 = 1;
  return read_line_dropfile(name.c_str());
}

// Every field a line-oriented reader fills, as text.
std::string record() {
  std::string r;
  for (const char* field : std::initializer_list<const char*>{aport,
                                                              baud_rate,
                                                              node,
                                                              bps_open,
                                                              fullname,
                                                              firstname,
                                                              user.city,
                                                              user.phone,
                                                              user.bphone,
                                                              password,
                                                              security_level,
                                                              user.last_date,
                                                              sec_remaining,
                                                              min_remaining,
                                                              user.expert,
                                                              conferences ? conferences : "",
                                                              user.expire_date,
                                                              protocol,
                                                              upload_total,
                                                              dload_total,
                                                              daily_bytes,
                                                              caller_bday,
                                                              main_dir,
                                                              gen_dir,
                                                              sysop_name,
                                                              sysop_alias,
                                                              event_time,
                                                              default_color,
                                                              last_file_scan,
                                                              last_called,
                                                              daily_files,
                                                              max_files,
                                                              download_Kbytes,
                                                              upload_Kbytes,
                                                              user.comment1,
                                                              total_doors,
                                                              msgs_left,
                                                              monitor_type,
                                                              max_sec,
                                                              high_msg,
                                                              door_opened}) {
    r += std::string(field) + "|";
  }
  for (int value : std::initializer_list<int>{
           static_cast<int>(port),          static_cast<int>(parity),
           static_cast<int>(display),       static_cast<int>(printer),
           static_cast<int>(pagebell),      static_cast<int>(callalarm),
           static_cast<int>(user.security), static_cast<int>(user.total_calls),
           static_cast<int>(min_left),      static_cast<int>(graphics),
           static_cast<int>(page_length),   static_cast<int>(expert),
           static_cast<int>(current_conf),  static_cast<int>(user_record),
           static_cast<int>(dload_limit),   static_cast<int>(error_connection),
           static_cast<int>(ansi_ng),       static_cast<int>(record_lock),
           static_cast<int>(time_credit),   static_cast<int>(local),
           static_cast<int>(name_in_use),   static_cast<int>(line_dropfile)}) {
    r += std::to_string(value) + "|";
  }
  return r;
}

TEST(DoorSys, FiftyTwoLines) {
  TestMachine tm;
  Scratch dir;
  ASSERT_EQ(read(dir, "DOOR.SYS", as_file(door_sys_lines(), 52)), 0);
  EXPECT_EQ(GAP, 1);
  EXPECT_EQ(line_dropfile, 1);
  EXPECT_STREQ(aport, "1");
  EXPECT_EQ(port, 1);
  EXPECT_STREQ(baud_rate, "2400");
  EXPECT_EQ(parity, '8');
  EXPECT_STREQ(node, "3");
  EXPECT_EQ(display, 1);
  EXPECT_EQ(printer, 0);
  EXPECT_STREQ(fullname, "JOHN SMITH");
  EXPECT_STREQ(firstname, "JOHN");
  EXPECT_STREQ(user.city, "SPRINGFIELD, IL");
  EXPECT_STREQ(security_level, "50");
  EXPECT_EQ(user.security, 50);
  EXPECT_EQ(user.total_calls, 123);
  EXPECT_STREQ(user.last_date, "900131");
  EXPECT_EQ(min_left, 60);
  EXPECT_EQ(graphics, 1);
  EXPECT_EQ(page_length, 20);
  EXPECT_EQ(expert, 1);
  EXPECT_STREQ(user.expert, "Y");
  EXPECT_STREQ(conferences, "1,2,3");
  EXPECT_STREQ(user.expire_date, "991231");
  EXPECT_EQ(user_record, 42);
  EXPECT_STREQ(protocol, "Z");
  EXPECT_EQ(dload_limit, 500);
  EXPECT_STREQ(caller_bday, "03/04/70");
  EXPECT_STREQ(event_time, "23:30");
  EXPECT_EQ(error_connection, 1);
  EXPECT_EQ(time_credit, 15);
  EXPECT_STREQ(time_logged, "12:00");  // when the door started, not line 44
  EXPECT_STREQ(start_time, "12:00:00");
  EXPECT_STREQ(user.comment1, "Nice caller");
  EXPECT_STREQ(msgs_left, "9");
}

TEST(DoorSys, ShortFormStopsAtLine31) {
  TestMachine tm;
  Scratch dir;
  ASSERT_EQ(read(dir, "DOOR.SYS", as_file(door_sys_lines(), 31)), 0);
  EXPECT_EQ(dload_limit, 500);
  EXPECT_STREQ(caller_bday, "");
  EXPECT_STREQ(event_time, "");
}

TEST(DoorSys, Com0IsLocal) {
  TestMachine tm;
  Scratch dir;
  auto lines = door_sys_lines();
  lines[0] = "COM0:";
  ASSERT_EQ(read(dir, "DOOR.SYS", as_file(lines, 52)), 0);
  EXPECT_STREQ(baud_rate, "Local");
  EXPECT_EQ(port, 0);
  EXPECT_EQ(parity, '8');  // line 2 was skipped, not taken for line 3
}

TEST(DoorSys, NameRulesAndShapes) {
  TestMachine tm;
  Scratch dir;
  auto lines = door_sys_lines();
  lines[9] = "ABCDEFGHIJKLMNOPQRST";  // one word of 20 letters
  lines[5] = "YES";                   // a flag of the wrong shape keeps its default
  lines[19] = "COLOR";                // graphics of the wrong shape too
  ASSERT_EQ(read(dir, "DOOR.SYS", as_file(lines, 52)), 0);
  EXPECT_STREQ(firstname, "ABCDEFGHIJKLMN");
  EXPECT_EQ(display, 0);
  EXPECT_EQ(graphics, 0);
  EXPECT_EQ(printer, 0);  // and the next line is read as line 7
  EXPECT_EQ(pagebell, 1);
}

TEST(DoorSys, LinesThatRunOutKeepTheDefaults) {
  TestMachine tm;
  Scratch dir;
  ASSERT_EQ(read(dir, "DOOR.SYS", "COM2:\r\n9600\r\n8\r\n7"), 0);
  EXPECT_EQ(port, 2);
  EXPECT_STREQ(node, "7");
  EXPECT_EQ(page_length, 23);
  EXPECT_STREQ(min_remaining, "12345");
}

TEST(DoorSys, OnlyTheFirst4095BytesAreRead) {
  TestMachine tm;
  Scratch dir;
  auto lines = door_sys_lines();
  lines[22] = std::string(5000, 'c');  // the conference line runs past the limit
  ASSERT_EQ(read(dir, "DOOR.SYS", as_file(lines, 52)), 0);
  EXPECT_EQ(std::strlen(conferences), 4095u - as_file(lines, 22).size());
  EXPECT_STREQ(user.expire_date, "");
}

TEST(DoorSys, EmptyAndMissingFiles) {
  TestMachine tm;
  Scratch dir;
  EXPECT_EQ(read(dir, "DOOR.SYS", ""), 1);
  EXPECT_EQ(tm.row_text(1), "Error reading: DOOR.SYS");
  EXPECT_EQ(read_line_dropfile("NOSUCH.SYS"), 1);
}

std::vector<std::string> callinfo_lines() {
  return {"MARY ANN",
          "3",
          "BOSTON, MA",
          "100",
          "45",
          "COLOR",
          "PW",
          "12",
          "99",
          "09:30",
          "x",
          "1,2",
          "4",
          "60",
          "1000",
          "300",
          "617 555-0100",
          "x",
          "E",
          "X",
          "01/01/94",
          "150",
          "24",
          "5000",
          "3",
          "4",
          "8",
          "x",
          "R",
          "COM2",
          "05/05/65",
          "38400",
          "T",
          "Y",
          "x",
          "x",
          "5",
          "10"};
}

TEST(CallinfoBbs, Fields) {
  TestMachine tm;
  Scratch dir;
  USERSFILE = 1;
  PCB = 1;
  ASSERT_EQ(read(dir, "CALLINFO.BBS", as_file(callinfo_lines(), 38)), 0);
  EXPECT_EQ(USERSFILE, 0);
  EXPECT_EQ(PCB, 0);
  EXPECT_EQ(display, 1);
  EXPECT_STREQ(fullname, "MARY ANN");
  EXPECT_STREQ(firstname, "MARY");
  EXPECT_STREQ(baud_rate, "9600");
  EXPECT_STREQ(user.city, "BOSTON, MA");
  EXPECT_EQ(min_left, 45);
  EXPECT_EQ(graphics, 1);
  EXPECT_STREQ(monitor_type, "COLOR");
  EXPECT_EQ(user.total_calls, 150);
  EXPECT_EQ(expert, 1);
  EXPECT_STREQ(protocol, "X");
  EXPECT_EQ(page_length, 24);
  EXPECT_EQ(parity, '8');
  EXPECT_EQ(port, 2);
  EXPECT_STREQ(bps_open, "38400");
  EXPECT_EQ(name_in_use, 1);
  EXPECT_EQ(error_connection, 1);
  EXPECT_STREQ(node, "5");
  EXPECT_STREQ(door_opened, "10");
  EXPECT_EQ(WILDCAT, 1);
  EXPECT_EQ(GAP, 0);
}

struct SpeedCase {
  const char* speed;
  const char* monitor;
  const char* line29;
  const char* baud;
  int16_t is_local, colour;
};

class CallinfoSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(CallinfoSpeed, AndMonitor) {
  const SpeedCase& c = GetParam();
  TestMachine tm;
  Scratch dir;
  auto lines = callinfo_lines();
  lines[1] = c.speed;
  lines[5] = c.monitor;
  lines[28] = c.line29;
  ASSERT_EQ(read(dir, "CALLINFO.BBS", as_file(lines, 38)), 0);
  EXPECT_STREQ(baud_rate, c.baud);
  EXPECT_EQ(local, c.is_local);
  EXPECT_EQ(graphics, c.colour);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CallinfoSpeed,
    ::testing::Values(SpeedCase{"5", "MONO", "L", "Local", 1, 0},
                      SpeedCase{"0", "COLOR", "R", "2400", 0, 1},
                      SpeedCase{"7", "COLOR", "R", "", 0, 1},
                      SpeedCase{"3", "MONO", "Local", "Local", 1, 0}),
    [](const auto& info) {
      const SpeedCase& c = info.param;
      return testing_support::readable_name(
          ("Speed" + std::string(c.speed) + "_" + c.monitor + "_" + c.line29).c_str());
    });

// The same file with LF alone reads as with CR LF. The LF-only file is read
// first, in a child process, so that both reads start from a fresh record.
struct LfCase {
  const char* name;
  std::string file_name;
  std::vector<std::string> lines;
  size_t count;
};

class LfOnly : public ::testing::TestWithParam<LfCase> {};

TEST_P(LfOnly, ReadsAsCrLf) {
  const LfCase& c = GetParam();
  Scratch dir;
  ASSERT_EXIT(
      {
        TestMachine tm;
        const int result = read(dir, c.file_name, lf_file(c.lines, c.count));
        dir.write("lf_record", record());
        std::_Exit(result);  // the child's buffers need no care
      },
      ::testing::ExitedWithCode(0), "");
  TestMachine tm;
  ASSERT_EQ(read(dir, c.file_name, as_file(c.lines, c.count)), 0);
  EXPECT_EQ(dir.read("lf_record"), record());
}

INSTANTIATE_TEST_SUITE_P(
    Files, LfOnly,
    ::testing::Values(LfCase{"DoorSys52", "DOOR.SYS", door_sys_lines(), 52},
                      LfCase{"DoorSys31", "DOOR.SYS", door_sys_lines(), 31},
                      LfCase{"CallinfoBbs", "CALLINFO.BBS", callinfo_lines(), 38},
                      LfCase{"Door32Sys",
                             "DOOR32.SYS",
                             {"2", "5", "38400", "Some BBS", "17", "MARY SMITH", "Mary", "30", "45",
                              "1", "4"},
                             11}),
    [](const ::testing::TestParamInfo<LfCase>& info) { return info.param.name; });

TEST(DoorSys, ACrLfFileAndItsLineCountAreAsBefore) {
  TestMachine tm;
  Scratch dir;
  auto lines = door_sys_lines();
  lines[9] = "JOHN\rSMITH";  // a CR alone is part of its line
  ASSERT_EQ(read(dir, "DOOR.SYS", as_file(lines, 31)), 0);
  EXPECT_STREQ(fullname, "JOHN\rSMITH");
  EXPECT_STREQ(caller_bday, "");  // still the short form
}

TEST(DoorSys, AFileWithTooFewLinesIsLoggedAtOnce) {
  TestMachine tm;
  Scratch dir;
  tm.log_to_file("log.txt");
  ASSERT_EQ(read(dir, "DOOR.SYS", "COM1:\r\n2400\r\n8"), 0);
  EXPECT_NE(tm.log_text().find("DOOR.SYS: 3 lines, where DOOR.SYS has 31 or 52; the missing fields "
                               "keep their defaults"),
            std::string::npos)
      << tm.log_text();
}

// A file with all the lines of its layout leaves nothing in the log.
struct WholeFile {
  const char* name;
  std::string file_name, text;
};

class WholeFiles : public ::testing::TestWithParam<WholeFile> {};

TEST_P(WholeFiles, AreNotLogged) {
  TestMachine tm;
  Scratch dir;
  tm.log_to_file("log.txt");
  ASSERT_EQ(read(dir, GetParam().file_name, GetParam().text), 0);
  EXPECT_EQ(tm.log_text(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, WholeFiles,
    ::testing::Values(WholeFile{"DoorSys31", "DOOR.SYS", as_file(door_sys_lines(), 31)},
                      WholeFile{"DoorSys52Lf", "DOOR.SYS", lf_file(door_sys_lines(), 52)},
                      WholeFile{"DoorSys31WithEndOfFileMark", "DOOR.SYS",
                                as_file(door_sys_lines(), 31) + "\x1A"},
                      WholeFile{"CallinfoBbsLf", "CALLINFO.BBS", lf_file(callinfo_lines(), 38)},
                      WholeFile{"Door32Sys", "DOOR32.SYS",
                                as_file({"2", "5", "38400", "BBS", "17", "MARY SMITH", "Mary", "30",
                                         "45", "1", "4"},
                                        11)}),
    [](const ::testing::TestParamInfo<WholeFile>& info) { return info.param.name; });

// DOOR32.SYS: what each file leaves in the record.
struct Door32Case {
  const char* name;
  std::string text;
  int16_t comm_type;
  int32_t comm_handle;
  int16_t port;
  const char* baud_rate;
  const char* fullname;
  const char* security_level;
  int min_left;
  int16_t graphics;
  const char* node;
  int16_t user_record;
};

std::string door32(const std::vector<std::string>& lines) {
  return as_file(lines, lines.size());
}

class Door32Sys : public ::testing::TestWithParam<Door32Case> {};

TEST_P(Door32Sys, Fields) {
  const Door32Case& c = GetParam();
  TestMachine tm;
  Scratch dir;
  ASSERT_EQ(read(dir, "DOOR32.SYS", c.text), 0);
  EXPECT_EQ(comm_type, c.comm_type);
  EXPECT_EQ(comm_handle, c.comm_handle);
  EXPECT_EQ(port, c.port);
  EXPECT_STREQ(baud_rate, c.baud_rate);
  EXPECT_STREQ(fullname, c.fullname);
  EXPECT_STREQ(security_level, c.security_level);
  EXPECT_EQ(min_left, c.min_left);
  EXPECT_EQ(graphics, c.graphics);
  EXPECT_STREQ(node, c.node);
  EXPECT_EQ(user_record, c.user_record);
  EXPECT_EQ(line_dropfile, 1);
  EXPECT_EQ(GAP, 0);
  EXPECT_STREQ(time_logged, "12:00");  // the time counts from the door's start
}

INSTANTIATE_TEST_SUITE_P(
    Files, Door32Sys,
    ::testing::Values(
        Door32Case{"TelnetSocket",
                   door32({"2", "7", "38400", "Some BBS", "17", "MARY SMITH", "Mary", "30", "45",
                           "1", "4"}),
                   2, 7, 1, "38400", "MARY SMITH", "30", 45, 1, "4", 17},
        Door32Case{
            "SerialHandle",
            door32({"1", "4", "19200", "Some BBS", "3", "JOHN DOE", "jd", "100", "60", "0", "12"}),
            1, 4, 1, "19200", "JOHN DOE", "100", 60, 0, "12", 3},
        Door32Case{
            "Local",
            door32({"0", "0", "0", "Some BBS", "1", "THE SYSOP", "Sysop", "255", "999", "4", "1"}),
            0, 0, 0, "Local", "THE SYSOP", "255", 999, 1, "1", 1},
        Door32Case{
            "BlanksAroundNumbers",
            door32({" 2 ", "\t9", "2400 ", "x", " 5", "ANN LEE", "a", " 20", "30 ", " 2 ", " 3"}),
            2, 9, 1, "2400", "ANN LEE", "20", 30, 1, "3", 5},
        Door32Case{"ShortFile", door32({"2", "5", "38400"}), 2, 5, 1, "38400", "", "", 0, 0, "", 0},
        Door32Case{"BadNumbers",
                   door32({"2x", "-3", "fast", "Some BBS", "seven", "MARY SMITH", "Mary", "high",
                           "1.5", "ansi", "node"}),
                   -1, -1, 0, "", "MARY SMITH", "", 0, 0, "", 0},
        Door32Case{"CommTypeOutOfRange",
                   door32({"3", "5", "9600", "b", "1", "X Y", "x", "10", "10", "1", "2"}), -1, 5, 0,
                   "9600", "X Y", "10", 10, 1, "2", 1},
        Door32Case{"MinutesBeyondTheRecord",
                   door32({"2", "5", "9600", "b", "1", "X Y", "x", "10", "99999", "1", "2"}), 2, 5,
                   1, "9600", "X Y", "10", 32767, 1, "2", 1}),
    [](const ::testing::TestParamInfo<Door32Case>& info) { return info.param.name; });

TEST(Door32SysFile, ShortFileIsLogged) {
  TestMachine tm;
  Scratch dir;
  tm.log_to_file("log.txt");
  ASSERT_EQ(read(dir, "DOOR32.SYS", door32({"2", "5", "38400"})), 0);
  EXPECT_NE(tm.log_text().find("node -: DOOR32.SYS: 3 lines, where DOOR32.SYS has 11"),
            std::string::npos)
      << tm.log_text();
}

TEST(LineDropFiles, NothingIsWrittenBack) {
  TestMachine tm;
  Scratch dir;
  const std::string text = as_file(door_sys_lines(), 52);
  dir.write("DOOR.SYS", text);
  testing_support::Argument path("door.sys");
  open_door(path.text, nullptr, nullptr);
  close_door();
  EXPECT_EQ(dir.read("DOOR.SYS"), text);
}

}  // namespace
