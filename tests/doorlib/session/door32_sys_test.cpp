// Tests of the DOOR32.SYS reader: comm type and handle, the fields it shares
// with DOOR.SYS, numbers with blanks, numbers that are not, and the log of a
// short file.
#include <gtest/gtest.h>

#include <string>

#include "tests/doorlib/session/line_dropfile_fixture.h"
#include "tests/support/test_machine.h"
#include "tests/support/text.h"

namespace {

using testing_support::lines_text;
using testing_support::read_drop_file;
using testing_support::Scratch;
using testing_support::TestMachine;

// DOOR32.SYS: what each file leaves in the record.
struct Door32Case {
  // The test name first, then the expected values for each field.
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

class Door32Sys : public ::testing::TestWithParam<Door32Case> {};

TEST_P(Door32Sys, Fields) {
  const Door32Case& c = GetParam();
  TestMachine tm;
  Scratch dir;
  // read_drop_file returns 0 in every case, even for short files and fields that are not numbers.
  ASSERT_EQ(read_drop_file(dir, "DOOR32.SYS", c.text), 0);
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
  EXPECT_EQ(display, 1);               // the sysop sees the session
}

// Lines run: comm type, handle, baud, BBS name, user record, full name, alias, security, minutes,
// emulation, node. Port is 1 for comm types 1 and 2 and 0 otherwise. Emulation 0 or text that is
// not a number turns graphics off, and every other number shown turns it on.
INSTANTIATE_TEST_SUITE_P(
    Files, Door32Sys,
    ::testing::Values(
        Door32Case{"TelnetSocket",
                   lines_text({"2", "7", "38400", "Some BBS", "17", "MARY SMITH", "Mary", "30",
                               "45", "1", "4"}),
                   2, 7, 1, "38400", "MARY SMITH", "30", 45, 1, "4", 17},
        Door32Case{"SerialHandle",
                   lines_text({"1", "4", "19200", "Some BBS", "3", "JOHN DOE", "jd", "100", "60",
                               "0", "12"}),
                   1, 4, 1, "19200", "JOHN DOE", "100", 60, 0, "12", 3},
        Door32Case{"Local",
                   lines_text({"0", "0", "0", "Some BBS", "1", "THE SYSOP", "Sysop", "255", "999",
                               "4", "1"}),
                   0, 0, 0, "Local", "THE SYSOP", "255", 999, 1, "1", 1},
        Door32Case{"BlanksAroundNumbers",
                   lines_text({" 2 ", "\t9", "2400 ", "x", " 5", "ANN LEE", "a", " 20", "30 ",
                               " 2 ", " 3"}),
                   2, 9, 1, "2400", "ANN LEE", "20", 30, 1, "3", 5},
        Door32Case{"ShortFile", lines_text({"2", "5", "38400"}), 2, 5, 1, "38400", "", "", 0, 0, "",
                   0},
        Door32Case{"BadNumbers",
                   lines_text({"2x", "-3", "fast", "Some BBS", "seven", "MARY SMITH", "Mary",
                               "high", "1.5", "ansi", "node"}),
                   -1, -1, 0, "", "MARY SMITH", "", 0, 0, "", 0},
        Door32Case{"CommTypeOutOfRange",
                   lines_text({"3", "5", "9600", "b", "1", "X Y", "x", "10", "10", "1", "2"}), -1,
                   5, 0, "9600", "X Y", "10", 10, 1, "2", 1},
        Door32Case{"MinutesBeyondTheRecord",
                   lines_text({"2", "5", "9600", "b", "1", "X Y", "x", "10", "99999", "1", "2"}), 2,
                   5, 1, "9600", "X Y", "10", 32767, 1, "2", 1}),
    [](const ::testing::TestParamInfo<Door32Case>& info) { return info.param.name; });

// A file with fewer lines than expected is still accepted, but the log records how many lines it
// had against the 11 of DOOR32.SYS.
TEST(Door32SysFile, ShortFileIsLogged) {
  TestMachine tm;
  Scratch dir;
  tm.log_to_file("log.txt");
  ASSERT_EQ(read_drop_file(dir, "DOOR32.SYS", lines_text({"2", "5", "38400"})), 0);
  EXPECT_NE(tm.log_text().find("node -: DOOR32.SYS: 3 lines, where DOOR32.SYS has 11"),
            std::string::npos)
      << tm.log_text();
}

}  // namespace
