// Tests of the caller's time: elapsed and left minutes from the clock, the
// end of the time, the credit and the event cut, the clock texts.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/doorlib/io/io_fixture.h"

namespace {

using testing_support::CallerIo;
using testing_support::TestMachine;

// run_for takes seconds, so this is one minute.
constexpr double kMinute = 60;

// A PCBOARD.SYS session in the 14 layout, its image in memory.
struct Time14 : CallerIo {
  // Points the drop file image at a blank 128-byte buffer whose words at offsets 78 and 109 the
  // tests read back.
  Time14() {
    PCB = 1;
    dropfile_buffer = image;
    std::memset(image, ' ', sizeof image);
  }
  // Reads a little-endian signed 16-bit word, so the bytes 0xFF 0xFF give -1.
  int word_at(int offset) const {
    return static_cast<int16_t>(image[offset] | (image[offset + 1] << 8));
  }
  uint8_t image[128];
};

TEST(TimeText, ParsesAndFormats) {
  // The result is minutes since midnight with seconds dropped: 14:05:59 gives 14*60 + 5 = 845.
  EXPECT_EQ(parse_hhmm("14:05:59"), 845);
  EXPECT_EQ(parse_hhmm("9:07"), 547);
  EXPECT_EQ(parse_hhmm(" 1:30"), 90);
  EXPECT_EQ(parse_hhmm("23:59"), 1439);
  // Without a colon the result is 0, and with nothing after the colon only the hours count, so
  // "12:" gives 720.
  EXPECT_EQ(parse_hhmm("1230"), 0);  // no colon: midnight
  EXPECT_EQ(parse_hhmm(""), 0);
  EXPECT_EQ(parse_hhmm("12:"), 720);
}

TEST(TimeText, DatesAndSecondsFromDos) {
  {
    TestMachine tm(host::LocalTime{1999, 12, 31, 5, 23, 59, 59, 0});
    char date[9];
    EXPECT_STREQ(date_text(date), "12/31/99");
    // get_time gives seconds since midnight: 23*3600 + 59*60 + 59 = 86399. The date text is
    // MM/DD/YY.
    EXPECT_EQ(get_time(), 86399);
  }
  TestMachine tm(host::LocalTime{2005, 3, 7, 1, 8, 4, 2, 0});
  char date[9], time[9];
  EXPECT_STREQ(date_text(date), "03/07/05");
  EXPECT_STREQ(time_text(time), "08:04:02");
}

TEST(TimeAcrossMidnight, CountsFromTheStart) {
  // The session starts at 23:50, so twenty minutes later the clock reads 00:10, and still 20
  // minutes have passed.
  TestMachine tm(host::LocalTime{1994, 3, 1, 2, 23, 50, 0, 0});
  set_clock_texts(system_time_HHMMSS, todays_date_MMDDYY);
  tm.run_for(20 * kMinute);
  EXPECT_EQ(minutes_since_start(), 20);
}

TEST_F(Time14, TimeRunsOutInTheEleventhMinute) {
  min_left = 10;
  debug_on();  // no inactivity clock: only the time limit counts here
  for (int minute = 1; minute <= 10; ++minute) {
    tm.run_for(kMinute);
    check_time_left();
    ASSERT_EQ(DUMP_USER, 0) << minute;
  }
  // After ten minutes of ten, the session goes on and the word at offset 109 is still 0.
  EXPECT_EQ(word_at(109), 0);
  tm.run_for(kMinute);
  // In the eleventh minute the time has run out, and the word at offset 109 becomes -1.
  check_time_left();
  EXPECT_EQ(time_expired, 1);
  EXPECT_EQ(DUMP_USER, 1);
  EXPECT_EQ(word_at(109), -1);
}

TEST_F(Time14, CreditIsCutAtTheEventWithAWarning) {
  min_left = 20;
  std::strcpy(event_time, "12:40");  // 40 minutes away
  // The clock reads 12:00, so 20 minutes plus a credit of 30 would pass the event. The credit is
  // cut to 20, which ends the time exactly at 12:40, and word 78 holds it.
  adjust_time_allowed(30);
  EXPECT_EQ(time_credit, 20);
  EXPECT_EQ(word_at(78), 20);
  EXPECT_NE(caller().find("Warning, Time adjusted due to upcoming event!"), std::string::npos);
}

TEST_F(Time14, CreditFarFromTheEventIsKept) {
  min_left = 20;
  std::strcpy(event_time, "14:00");
  adjust_time_allowed(5);
  EXPECT_EQ(time_credit, 5);
  EXPECT_EQ(word_at(78), 5);
  EXPECT_EQ(caller().find("Warning"), std::string::npos);
  // A credit of -30 takes the time below zero, so the next check ends the session.
  adjust_time_allowed(-30);
  check_time_left();
  EXPECT_EQ(DUMP_USER, 1);
}

TEST_F(Time14, EventAtOpenCountsFromTheLogon) {
  struct Case {
    const char *logged, *event;
    int16_t expected;
  };
  for (const Case& c :
       {Case{"14:00", "15:00", 60}, Case{"14:00", "13:00", 45}, Case{"23:30", "00:30", 45}}) {
    min_left = 45;
    time_credit = 3;
    event_active = 1;
    event_slide = 0;
    std::strcpy(time_logged, c.logged);
    std::strcpy(event_time, c.event);
    event_check_at_open();
    EXPECT_EQ(min_left, c.expected) << c.event;
    // The credit is moved to time_credit_old and cleared.
    EXPECT_EQ(time_credit_old, 3);
    EXPECT_EQ(time_credit, 0);
  }
}

TEST_F(CallerIo, LineDropFilesNeverAdjustTime) {
  line_dropfile = 1;
  // With a line drop file the credit is ignored and stays 0.
  adjust_time_allowed(10);
  EXPECT_EQ(time_credit, 0);
}

TEST_F(CallerIo, Layout12MinutesComeFromTheLimitAndTheLogon) {
  PCB12 = 1;
  time_limit = 60;
  std::strcpy(time_logged, "11:45");
  // With a limit of 60, a logon at 11:45 and the clock at 12:00, 15 minutes are used, which leaves
  // 45.
  pcb12_time_at_open();
  EXPECT_EQ(min_left, 45);
}

TEST_F(CallerIo, DisplayTimeInBothForms) {
  min_left = 33;
  prev_used = 70;
  debug_on();
  tm.run_for(35 * kMinute);
  graphics = 0;
  display_time();
  // Used is 70 before plus 35 now, which makes 105. Left is 33 - 35, which makes -2.
  EXPECT_EQ(caller(), "(105 used, -2 left) ");
  graphics = 1;
  display_time();
  EXPECT_EQ(
      caller(),
      "\x1b[1;33;40m\x1b[1;33;40m(\x1b[1;32;40m105 used, \x1b[1;31;40m-2 left\x1b[1;33;40m) ");
}

}  // namespace
