// Tests of the CALLINFO.BBS reader: its 38 lines, and the speed, monitor
// and line-29 rules that make a session local or remote, in colour or not.
#include <gtest/gtest.h>

#include <string>

#include "tests/doorlib/session/line_dropfile_fixture.h"
#include "tests/support/case_names.h"
#include "tests/support/test_machine.h"
#include "tests/support/text.h"

namespace {

using testing_support::callinfo_lines;
using testing_support::lines_text;
using testing_support::read_drop_file;
using testing_support::Scratch;
using testing_support::TestMachine;

TEST(CallinfoBbs, Fields) {
  TestMachine tm;
  Scratch dir;
  USERSFILE = 1;
  PCB = 1;
  // Reading CALLINFO.BBS clears the USERSFILE and PCB flags and sets WILDCAT.
  ASSERT_EQ(read_drop_file(dir, "CALLINFO.BBS", lines_text(callinfo_lines())), 0);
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
  ASSERT_EQ(read_drop_file(dir, "CALLINFO.BBS", lines_text(lines)), 0);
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
      // The name is built from all three fields, so each case gets a different name.
      return testing_support::readable_name(
          ("Speed" + std::string(c.speed) + "_" + c.monitor + "_" + c.line29).c_str());
    });

}  // namespace
