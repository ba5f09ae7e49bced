// Tests of the PCBOARD.SYS reader in both layouts and of its write-back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "doorlib/door.h"
#include "tests/support/drop_files.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::PcboardSys;
using testing_support::Scratch;
using testing_support::TestMachine;

// An MBF single holding `seconds`.
void put_mbf(PcboardSys& f, int offset, double seconds) {
  // Encodes a non-negative value as a four-byte MBF single. frexp splits it into a mantissa in
  // [0.5, 1) and a power of two. Scaled to 24 bits, the mantissa always has bit 23 set, and the
  // mask clears that bit, which is the positive sign. For 36000 seconds: 36000 = 0.54931640625 *
  // 2^16, the scaled mantissa is 0x8CA000, the stored bits are 0x0CA000 written low byte first,
  // and the exponent byte is 16 + 128 = 144.
  int exponent = 0;
  const double mantissa = std::frexp(seconds, &exponent);  // [0.5, 1)
  const auto bits = static_cast<uint32_t>(std::ldexp(mantissa, 24)) & 0x7FFFFF;
  f.bytes[static_cast<size_t>(offset)] = static_cast<uint8_t>(bits);
  f.bytes[static_cast<size_t>(offset + 1)] = static_cast<uint8_t>(bits >> 8);
  f.bytes[static_cast<size_t>(offset + 2)] = static_cast<uint8_t>(bits >> 16);
  f.bytes[static_cast<size_t>(offset + 3)] = static_cast<uint8_t>(exponent + 128);
}

// A 12-layout image: no colon at 114.
PcboardSys layout_12() {
  PcboardSys f;
  // Blanks overwrite the default image, so every byte not set below reads as a space.
  f.bytes.fill(' ');
  f.flag(0, true);
  f.flag(2, true);
  f.flag(4, false);
  f.flag(6, true);
  f.bytes[8] = 'N';
  f.text(9, "X", 1);
  // The four-byte speed field holding "Loca" reads back as baud_rate "Local" with port 0;
  // Layout12RemoteSpeedMeansPortOne puts "2400" here instead.
  f.text(10, "Loca", 4);
  // The reader's fullname drops the last word of this field, so "MARY ANN SMITH" yields "MARY
  // ANN".
  f.text(14, "MARY ANN SMITH", 25);
  f.text(41, "MARY", 15);
  f.flag(56, true);
  f.text(58, "PW12", 12);
  f.word(70, 7);
  // Both times are MBF seconds that the reader turns into minutes: 36000 becomes time_on 600, and
  // 86340 becomes time_limit 1439.
  put_mbf(f, 72, 10 * 3600);
  put_mbf(f, 76, 23 * 3600 + 59 * 60);
  f.text(84, "10:00", 5);
  f.word(89, 2);
  f.word(109, 5);
  f.word(119, 11);
  f.text(121, "FR", 4);
  f.flag(125, true);
  f.bytes[127] = 'C';
  return f;
}

// Writes the image under `name` in the scratch directory and returns the reader's result, 0 on
// success and 1 on failure in these tests.
int read(Scratch& dir, const PcboardSys& f, const char* name = "PCBOARD.SYS") {
  dir.write(name, f.as_string());
  return read_pcboard_sys(name, 128);
}

TEST(PcboardSys, Layout14Fields) {
  TestMachine tm;
  Scratch dir;
  // A default-built image holds the newer layout, so PCB is set and PCB12 cleared.
  ASSERT_EQ(read(dir, PcboardSys()), 0);
  EXPECT_EQ(PCB, 1);
  EXPECT_EQ(PCB12, 0);
  EXPECT_EQ(display, 1);
  EXPECT_EQ(printer, 0);
  EXPECT_EQ(error_connection, 1);
  EXPECT_EQ(graphics, 1);
  EXPECT_STREQ(netchat, "A");
  EXPECT_STREQ(bps_open, "19200");
  EXPECT_STREQ(baud_rate, "2400");
  EXPECT_EQ(user_record, 42);
  EXPECT_STREQ(firstname, "JOHN");
  EXPECT_STREQ(password, "SECRET");
  EXPECT_EQ(time_on, 840);
  EXPECT_EQ(prev_used, 15);
  EXPECT_STREQ(time_logged, "14:05");
  EXPECT_EQ(time_limit, 60);
  EXPECT_EQ(current_conf, 3);
  EXPECT_EQ(time_credit, 7);
  EXPECT_STREQ(language, "EN");
  EXPECT_STREQ(fullname, "JOHN Q");
  EXPECT_EQ(min_left, 45);
  EXPECT_STREQ(node, "3");
  EXPECT_STREQ(event_time, "23:30");
  EXPECT_STREQ(aport, "1");
  EXPECT_EQ(port, 1);
}

// One row of the field table: edit changes a default image before it is written, and check asserts
// on the library's globals after it is read.
struct FieldCase {
  const char* name;
  void (*edit)(PcboardSys&);
  void (*check)();
};

class PcboardFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(PcboardFields, Convert) {
  TestMachine tm;
  Scratch dir;
  PcboardSys f;
  GetParam().edit(f);
  ASSERT_EQ(read(dir, f), 0);
  GetParam().check();
}

// Each case shows one conversion rule. Graphics bytes 'N' and '7' both give 0. A node byte of 123
// is shown in decimal and cut to two characters, "12". User record 1 replaces both names with
// SYSOP.
INSTANTIATE_TEST_SUITE_P(
    Rules, PcboardFields,
    ::testing::Values(FieldCase{"graphics_N", [](PcboardSys& f) { f.bytes[11] = 'N'; },
                                [] { EXPECT_EQ(graphics, 0); }},
                      FieldCase{"graphics_7", [](PcboardSys& f) { f.bytes[11] = '7'; },
                                [] { EXPECT_EQ(graphics, 0); }},
                      FieldCase{"one_word_name", [](PcboardSys& f) { f.text(84, "JOHN", 25); },
                                [] { EXPECT_STREQ(fullname, "JOHN "); }},
                      FieldCase{"name_without_blank",
                                [](PcboardSys& f) { f.text(84, "ABCDEFGHIJKLMNOPQRSTUVWXY", 25); },
                                [] { EXPECT_STREQ(fullname, "ABCDEFGHIJKLMNOPQRSTUVWXY"); }},
                      FieldCase{"record_1_is_sysop", [](PcboardSys& f) { f.word(23, 1); },
                                [] {
                                  EXPECT_STREQ(firstname, "SYSOP");
                                  EXPECT_STREQ(fullname, "SYSOP");
                                }},
                      FieldCase{"local_speed", [](PcboardSys& f) { f.text(18, "Local", 5); },
                                [] { EXPECT_STREQ(baud_rate, "Local"); }},
                      FieldCase{"node_100_clipped", [](PcboardSys& f) { f.bytes[111] = 123; },
                                [] { EXPECT_STREQ(node, "12"); }},
                      FieldCase{"sysop_next_and_switches",
                                [](PcboardSys& f) {
                                  f.bytes[8] = 'X';
                                  f.flag(4, true);
                                },
                                [] {
                                  EXPECT_STREQ(sysop_next, "X");
                                  EXPECT_EQ(pagebell, 1);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PcboardSys, Layout12FieldsWithMbfTimes) {
  TestMachine tm;
  Scratch dir;
  ASSERT_EQ(read(dir, layout_12()), 0);
  // PCB12 marks the older layout; in this image the node reads as a single blank.
  EXPECT_EQ(PCB12, 1);
  EXPECT_STREQ(node, " ");
  EXPECT_STREQ(baud_rate, "Local");
  EXPECT_EQ(port, 0);
  EXPECT_STREQ(fullname, "MARY ANN");
  EXPECT_STREQ(firstname, "MARY");
  EXPECT_EQ(graphics, 1);
  EXPECT_EQ(printer, 1);
  EXPECT_EQ(callalarm, 1);
  EXPECT_STREQ(sysop_next, "N");
  EXPECT_STREQ(password, "PW12");
  EXPECT_EQ(user_record, 7);
  EXPECT_EQ(time_on, 600);
  EXPECT_EQ(time_limit, 1439);
  EXPECT_STREQ(time_logged, "10:00");
  EXPECT_EQ(current_conf, 2);
  EXPECT_EQ(time_added, 5);
  EXPECT_EQ(time_credit, 11);
  EXPECT_STREQ(language, "FR");
  EXPECT_EQ(error_connection, 1);
  EXPECT_STREQ(netchat, "C");
}

// Only the speed field differs from layout_12: a number there instead of "Loca" selects port 1.
TEST(PcboardSys, Layout12RemoteSpeedMeansPortOne) {
  TestMachine tm;
  Scratch dir;
  PcboardSys f = layout_12();
  f.text(10, "2400", 4);
  ASSERT_EQ(read(dir, f), 0);
  EXPECT_STREQ(baud_rate, "2400");
  EXPECT_EQ(port, 1);
}

// With no console the reader reports on standard error; an all-blank image has no caller, so the
// read fails with 1 and dropfile_buffer stays null.
TEST(PcboardSys, NoCallerIsAReadError) {
  TestMachine tm(host::LocalTime{}, /*with_console=*/false);
  Scratch dir;
  PcboardSys f;
  f.bytes.fill(' ');
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(read(dir, f), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\nError reading: PCBOARD.SYS");
  EXPECT_EQ(dropfile_buffer, nullptr);
}

// Two failures in turn, each on its own console row. First there is no file to open; then the
// image is present but fail_allocations_after(0) refuses the first allocation.
TEST(PcboardSys, MissingFileAndNoMemory) {
  TestMachine tm;
  Scratch dir;
  EXPECT_EQ(read_pcboard_sys("PCBOARD.SYS", 128), 1);
  EXPECT_EQ(tm.row_text(1), "ERROR: Unable to open: PCBOARD.SYS");
  dir.write("PCBOARD.SYS", PcboardSys().as_string());
  tm.machine().fail_allocations_after(0);
  EXPECT_EQ(read_pcboard_sys("PCBOARD.SYS", 128), 1);
  EXPECT_EQ(tm.row_text(2), "Unable to allocate memory");
}

// After a successful read the file stays open in a mode that denies other openers, so even a
// read-only, deny-none open from a second DosFiles meets a sharing violation.
TEST(PcboardSys, HeldExclusivelyWhileOpen) {
  TestMachine tm;
  Scratch dir;
  ASSERT_EQ(read(dir, PcboardSys()), 0);
  pc::DosFiles other;
  const auto second = other.open("PCBOARD.SYS", pc::open_mode::kRead | pc::open_mode::kDenyNone);
  ASSERT_TRUE(std::holds_alternative<pc::DosError>(second));
  EXPECT_EQ(std::get<pc::DosError>(second).code, pc::dos_error::kSharingViolation);
}

}  // namespace
