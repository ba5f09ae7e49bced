// Tests of the USERS record reader in the 400- and 256-byte layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "doorlib/door.h"
#include "tests/support/drop_files.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::Scratch;
using testing_support::TestMachine;

// Cuts text to width and pads it with blanks, as a fixed-width field in a record.
std::string field(const std::string& text, size_t width) {
  std::string f = text.substr(0, width);
  f.resize(width, ' ');
  return f;
}

// A 400-byte record with zeros wherever no field is set. uploads is a little-endian 16-bit word at
// 111, and Layout14Fields expects 0xFFFF there to come back as 0xFFFFFFFF.
std::string record_14(const std::string& name, int page, uint16_t uploads) {
  std::string r(400, '\0');
  r.replace(0, 25, field(name, 25));
  r.replace(25, 24, field("SPRINGFIELD", 24));
  r.replace(49, 12, field("PW", 12));
  r.replace(61, 13, "217-555-0101 ");
  r.replace(74, 13, "217-555-0102 ");
  r.replace(87, 6, "940301");
  r.replace(93, 5, "12:30");
  r[98] = 'N';
  r[99] = 'Z';
  r.replace(101, 6, "940228");
  // Single-byte numbers: security at 107, total calls at 108, page length at 110 and downloads at
  // 113, whose next byte stays zero.
  r[107] = 20;
  r[108] = 10;
  r[110] = static_cast<char>(page);
  r[111] = static_cast<char>(uploads & 0xFF);
  r[112] = static_cast<char>(uploads >> 8);
  r[113] = 100;
  r.replace(123, 30, field("FIRST COMMENT", 30));
  r.replace(153, 30, field("", 30));
  r.replace(185, 6, "991231");
  r[224] = 'N';
  return r;
}

// A 256-byte record filled with blanks. Its date is written as "03-01-94" and read back as
// "940301". Bytes after the protocol letter at 101 stay blank, so security and page length read as
// 0.
std::string record_12(const std::string& name) {
  std::string r(256, ' ');
  r.replace(0, 25, field(name, 25));
  r.replace(87, 8, "03-01-94");
  r.replace(95, 5, "09:15");
  r[100] = 'Y';
  r[101] = 'X';
  return r;
}

// read_users_record is passed no record number, so the user_record global is set first; numbers
// start at 1.
int read_record(int record) {
  user_record = static_cast<int16_t>(record);
  return read_users_record("USERS", 400, &user);
}

TEST(UsersRecord, Layout14Fields) {
  TestMachine tm;
  Scratch dir;
  // Two 400-byte records, so record 2 starts at byte 400.
  dir.write("USERS", record_14("THE SYSOP", 25, 100) + record_14("JOHN SMITH", 30, 0xFFFF));
  ASSERT_EQ(read_record(2), 1);
  EXPECT_STREQ(user.name, "JOHN SMITH");
  EXPECT_STREQ(user.city, "SPRINGFIELD");
  EXPECT_STREQ(user.bphone, "217-555-0101 ");
  EXPECT_STREQ(user.last_date, "940301");
  EXPECT_STREQ(user.protocol, "Z");
  EXPECT_STREQ(protocol, "Z");
  EXPECT_EQ(user.security, 20);
  EXPECT_EQ(user.total_calls, 10);
  EXPECT_EQ(user.page_length, 30);
  EXPECT_EQ(page_length, 30);
  EXPECT_EQ(user.uploads, 0xFFFFFFFFu);
  EXPECT_EQ(user.downloads, 100u);
  EXPECT_STREQ(user.comment1, "FIRST COMMENT");
  EXPECT_STREQ(user.comment2, " ");  // a field of blanks keeps one
  EXPECT_STREQ(user.expire_date, "991231");
}

// Record 1 keeps its other fields, but its name reads as SYSOP.
TEST(UsersRecord, RecordOneIsTheSysop) {
  TestMachine tm;
  Scratch dir;
  dir.write("USERS", record_14("SOMEBODY", 25, 100));
  ASSERT_EQ(read_record(1), 1);
  EXPECT_STREQ(user.name, "SYSOP");
  EXPECT_STREQ(user.city, "SPRINGFIELD");
}

TEST(UsersRecord, BlankNameKeepsABlank) {
  TestMachine tm;
  Scratch dir;
  dir.write("USERS", record_14("SOMEBODY", 25, 100) + record_14("", 25, 100));
  ASSERT_EQ(read_record(2), 1);
  EXPECT_STREQ(user.name, " ");
}

// Record 3 of the 256-byte layout starts at byte (3 - 1) * 256 = 512.
TEST(UsersRecord, Layout12FromByte512) {
  TestMachine tm;
  Scratch dir;
  PCB12 = 1;
  dir.write("USERS",
            record_12("A") + record_12("B") + record_12("MARY SMITH") + std::string(400, ' '));
  ASSERT_EQ(read_record(3), 1);
  EXPECT_STREQ(user.name, "MARY SMITH");
  EXPECT_STREQ(user.last_date, "940301");
  EXPECT_STREQ(user.last_time, "09:15");
  EXPECT_STREQ(user.expert, "Y");
  EXPECT_STREQ(protocol, "X");
  EXPECT_EQ(user.security, 0);  // nothing after the protocol letter
  EXPECT_EQ(user.page_length, 0);
}

// The last record of a whole USERS file is read in either layout; a record
// cut short by the end of the file is refused.
struct LastRecordCase {
  const char* name;
  bool pcb12;
  std::string file;
  int record;
  int result;
};

class LastRecord : public ::testing::TestWithParam<LastRecordCase> {};

// In the cut-short cases the file ends inside the record asked for. With 256 + 200 bytes, record 2
// needs 512; with 400 + 300, it needs 800. Either read returns 0.
TEST_P(LastRecord, IsReadWhenWhole) {
  TestMachine tm;
  Scratch dir;
  const LastRecordCase& c = GetParam();
  PCB12 = c.pcb12 ? 1 : 0;
  dir.write("USERS", c.file);
  ASSERT_EQ(read_record(c.record), c.result);
  if (c.result == 1) {
    EXPECT_STREQ(user.name, "MARY SMITH");
  } else {
    EXPECT_NE(tm.row_text(0).find("Error reading USERS"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    UsersFile, LastRecord,
    ::testing::Values(
        LastRecordCase{"Layout12WholeFile", true,
                       record_12("A") + record_12("B") + record_12("MARY SMITH"), 3, 1},
        LastRecordCase{"Layout12SecondOfTwo", true, record_12("A") + record_12("MARY SMITH"), 2, 1},
        LastRecordCase{"Layout12CutShort", true,
                       record_12("A") + record_12("MARY SMITH").substr(0, 200), 2, 0},
        LastRecordCase{"Layout14WholeFile", false,
                       record_14("A", 25, 0) + record_14("MARY SMITH", 25, 0), 2, 1},
        LastRecordCase{"Layout14CutShort", false,
                       record_14("A", 25, 0) + record_14("MARY SMITH", 25, 0).substr(0, 300), 2,
                       0}),
    [](const auto& info) { return std::string(info.param.name); });

// The messages end with a bare line feed, so each starts where the last ended.
std::string screen(TestMachine& tm) {
  // Ten rows are joined because a message may sit anywhere among them.
  std::string text;
  for (int row = 0; row < 10; ++row) text += tm.row_text(row);
  return text;
}

// One file of 700 bytes serves several failures. Record 0 gives "Error finding USER record!",
// record 3 starts beyond the end, and record 2 is cut off at 300 of its 400 bytes. A refused
// allocation then leaves user.name empty.
TEST(UsersRecord, Failures) {
  TestMachine tm;
  Scratch dir;
  EXPECT_EQ(read_record(1), 0);
  EXPECT_NE(screen(tm).find("Unable to open USERS file!"), std::string::npos);
  dir.write("USERS", record_14("ONE", 25, 0) + record_14("TWO", 25, 0).substr(0, 300));
  EXPECT_EQ(read_record(0), 0);
  EXPECT_NE(screen(tm).find("Error finding USER record!"), std::string::npos);
  EXPECT_EQ(read_record(3), 0);  // one past the end
  EXPECT_NE(screen(tm).find("Error reading USERS"), std::string::npos);
  EXPECT_EQ(read_record(2), 0);  // cut short
  tm.machine().fail_allocations_after(0);
  EXPECT_EQ(read_record(1), 0);
  EXPECT_NE(screen(tm).find("Unable to allocate memory"), std::string::npos);
  EXPECT_STREQ(user.name, "");  // nothing was converted
}

}  // namespace
