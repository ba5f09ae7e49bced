// Tests of the DOOR.SYS reader: the 52-line form and the 31-line short
// form, the rules of its lines, files that run out or run long, and the log
// of a file too short for either form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/doorlib/session/line_dropfile_fixture.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::DoorSys;
using testing_support::full_door_sys;
using testing_support::read_drop_file;
using testing_support::Scratch;
using testing_support::TestMachine;

TEST(DoorSys, FiftyTwoLines) {
  TestMachine tm;
  Scratch dir;
  ASSERT_EQ(read_drop_file(dir, "DOOR.SYS", full_door_sys().text(DoorSys::kLongForm)), 0);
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
  ASSERT_EQ(read_drop_file(dir, "DOOR.SYS", full_door_sys().text(DoorSys::kShortForm)), 0);
  EXPECT_EQ(dload_limit, 500);
  EXPECT_STREQ(caller_bday, "");
  EXPECT_STREQ(event_time, "");
}

TEST(DoorSys, Com0IsLocal) {
  TestMachine tm;
  Scratch dir;
  DoorSys d = full_door_sys();
  d.com_port = "COM0:";
  ASSERT_EQ(read_drop_file(dir, "DOOR.SYS", d.text(DoorSys::kLongForm)), 0);
  EXPECT_STREQ(baud_rate, "Local");
  EXPECT_EQ(port, 0);
  EXPECT_EQ(parity, '8');  // line 2 was skipped, not taken for line 3
}

TEST(DoorSys, NameRulesAndShapes) {
  TestMachine tm;
  Scratch dir;
  DoorSys d = full_door_sys();
  d.name = "ABCDEFGHIJKLMNOPQRST";  // one word of 20 letters
  d.screen = "YES";                 // a flag of the wrong shape keeps its default
  d.graphics = "COLOR";             // graphics of the wrong shape too
  ASSERT_EQ(read_drop_file(dir, "DOOR.SYS", d.text(DoorSys::kLongForm)), 0);
  EXPECT_STREQ(firstname, "ABCDEFGHIJKLMN");
  EXPECT_EQ(display, 0);
  EXPECT_EQ(graphics, 0);
  EXPECT_EQ(printer, 0);  // and the next line is read as line 7
  EXPECT_EQ(pagebell, 1);
}

TEST(DoorSys, LinesThatRunOutKeepTheDefaults) {
  TestMachine tm;
  Scratch dir;
  ASSERT_EQ(read_drop_file(dir, "DOOR.SYS", "COM2:\r\n9600\r\n8\r\n7"), 0);
  EXPECT_EQ(port, 2);
  EXPECT_STREQ(node, "7");
  EXPECT_EQ(page_length, 23);
  EXPECT_STREQ(min_remaining, "12345");
}

TEST(DoorSys, OnlyTheFirst4095BytesAreRead) {
  TestMachine tm;
  Scratch dir;
  DoorSys d = full_door_sys();
  d.conferences = std::string(5000, 'c');  // line 23 runs past the limit
  ASSERT_EQ(read_drop_file(dir, "DOOR.SYS", d.text(DoorSys::kLongForm)), 0);
  EXPECT_EQ(std::strlen(conferences), 4095u - d.text(22).size());
  EXPECT_STREQ(user.expire_date, "");
}

TEST(DoorSys, EmptyAndMissingFiles) {
  TestMachine tm;
  Scratch dir;
  EXPECT_EQ(read_drop_file(dir, "DOOR.SYS", ""), 1);
  EXPECT_EQ(tm.row_text(1), "Error reading: DOOR.SYS");
  EXPECT_EQ(read_line_dropfile("NOSUCH.SYS"), 1);
}

TEST(DoorSys, ACrLfFileAndItsLineCountAreAsBefore) {
  TestMachine tm;
  Scratch dir;
  DoorSys d = full_door_sys();
  d.name = "JOHN\rSMITH";  // a CR alone is part of its line
  ASSERT_EQ(read_drop_file(dir, "DOOR.SYS", d.text(DoorSys::kShortForm)), 0);
  EXPECT_STREQ(fullname, "JOHN\rSMITH");
  EXPECT_STREQ(caller_bday, "");  // still the short form
}

TEST(DoorSys, AFileWithTooFewLinesIsLoggedAtOnce) {
  TestMachine tm;
  Scratch dir;
  tm.log_to_file("log.txt");
  ASSERT_EQ(read_drop_file(dir, "DOOR.SYS", "COM1:\r\n2400\r\n8"), 0);
  EXPECT_NE(tm.log_text().find("DOOR.SYS: 3 lines, where DOOR.SYS has 31 or 52; the missing fields "
                               "keep their defaults"),
            std::string::npos)
      << tm.log_text();
}

}  // namespace
