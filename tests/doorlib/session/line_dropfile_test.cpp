// Tests of the line-oriented drop files: DOOR.SYS in its 31- and 52-line
// forms and CALLINFO.BBS.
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

int read(Scratch& dir, const std::string& name, const std::string& text) {
  dir.write(name, text);
  if (name == "CALLINFO.BBS") WILDCAT = 1;
  return read_line_dropfile(name.c_str());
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
