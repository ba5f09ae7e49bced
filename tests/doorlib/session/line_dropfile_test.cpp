// Tests of what the three text drop files share: a file with LF line ends
// reads as the same file with CR LF, a file with all the lines of its layout
// leaves nothing in the log, and nothing is ever written back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "tests/doorlib/session/line_dropfile_fixture.h"
#include "tests/support/test_machine.h"
#include "tests/support/text.h"

namespace {

using testing_support::callinfo_lines;
using testing_support::DoorSys;
using testing_support::full_door_sys;
using testing_support::lf_only;
using testing_support::lines_text;
using testing_support::read_drop_file;
using testing_support::Scratch;
using testing_support::TestMachine;

// Every field a line-oriented reader fills, as text.
std::string record() {
  // The record is every text field followed by every numeric one, each ended by "|", so two reads
  // give the same string only when each field matches in the same order; a value that moves into
  // its neighbour still changes the text, as "AB|C|" differs from "A|BC|".
  std::string r;
  // conferences is the one pointer here that is tested for null and read as empty, since building
  // a std::string from a null pointer is undefined; every other field is taken to point at text.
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
  // The numeric fields are widened to int before printing, so a char such as parity prints as its
  // code: '8' gives "56", not "8". Both reads print alike, so the comparison still holds.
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

// The same file with LF alone reads as with CR LF. The LF-only file is read
// first, in a child process, so that both reads start from a fresh record.
struct LfCase {
  // name becomes the suffix of the test's name through the lambda given to
  // INSTANTIATE_TEST_SUITE_P.
  const char* name;
  // file_name picks the reader: read_drop_file sets the switch for CALLINFO.BBS or DOOR32.SYS and
  // reads anything else as DOOR.SYS.
  std::string file_name;
  // The file as written with CR LF; the child reads lf_only of it, the parent reads it as is.
  std::string crlf_text;
};

class LfOnly : public ::testing::TestWithParam<LfCase> {};

TEST_P(LfOnly, ReadsAsCrLf) {
  const LfCase& c = GetParam();
  Scratch dir;
  // ASSERT_EXIT runs the block in a child process, so the globals the LF read fills end with the
  // child and the parent's read starts from the defaults; the record comes back through a file in
  // the scratch directory, and the exit code carries the reader's result, which must be 0.
  ASSERT_EXIT(
      {
        TestMachine tm;
        const int result = read_drop_file(dir, c.file_name, lf_only(c.crlf_text));
        dir.write("lf_record", record());
        std::_Exit(result);  // the child's buffers need no care
      },
      ::testing::ExitedWithCode(0), "");
  // A fresh TestMachine in the parent, made after the child has ended, for the CR LF read.
  TestMachine tm;
  ASSERT_EQ(read_drop_file(dir, c.file_name, c.crlf_text), 0);
  // Both records are built by the same function, so any field that differs between the LF read and
  // the CR LF read fails here.
  EXPECT_EQ(dir.read("lf_record"), record());
}

// Four files: both DOOR.SYS forms, CALLINFO.BBS from its fixture lines, and an 11-line DOOR32.SYS.
INSTANTIATE_TEST_SUITE_P(
    Files, LfOnly,
    ::testing::Values(LfCase{"DoorSys52", "DOOR.SYS", full_door_sys().text(DoorSys::kLongForm)},
                      LfCase{"DoorSys31", "DOOR.SYS", full_door_sys().text(DoorSys::kShortForm)},
                      LfCase{"CallinfoBbs", "CALLINFO.BBS", lines_text(callinfo_lines())},
                      LfCase{"Door32Sys", "DOOR32.SYS",
                             lines_text({"2", "5", "38400", "Some BBS", "17", "MARY SMITH", "Mary",
                                         "30", "45", "1", "4"})}),
    [](const ::testing::TestParamInfo<LfCase>& info) { return info.param.name; });

// A file with all the lines of its layout leaves nothing in the log.
struct WholeFile {
  const char* name;
  std::string file_name, text;
};

class WholeFiles : public ::testing::TestWithParam<WholeFile> {};

// With the log on, an empty log means the reader found no fault with the line count and wrote
// nothing else either.
TEST_P(WholeFiles, AreNotLogged) {
  TestMachine tm;
  Scratch dir;
  tm.log_to_file("log.txt");
  ASSERT_EQ(read_drop_file(dir, GetParam().file_name, GetParam().text), 0);
  EXPECT_EQ(tm.log_text(), "");
}

// The cases cover LF ends and a trailing 0x1A end-of-file mark, which must not count as an extra
// line of the 31-line form; the DOOR32.SYS here has its 11 lines.
INSTANTIATE_TEST_SUITE_P(
    Files, WholeFiles,
    ::testing::Values(
        WholeFile{"DoorSys31", "DOOR.SYS", full_door_sys().text(DoorSys::kShortForm)},
        WholeFile{"DoorSys52Lf", "DOOR.SYS", full_door_sys().text(DoorSys::kLongForm, "\n")},
        WholeFile{"DoorSys31WithEndOfFileMark", "DOOR.SYS",
                  full_door_sys().text(DoorSys::kShortForm) + "\x1A"},
        WholeFile{"CallinfoBbsLf", "CALLINFO.BBS", lines_text(callinfo_lines(), "\n")},
        WholeFile{"Door32Sys", "DOOR32.SYS",
                  lines_text({"2", "5", "38400", "BBS", "17", "MARY SMITH", "Mary", "30", "45", "1",
                              "4"})}),
    [](const ::testing::TestParamInfo<WholeFile>& info) { return info.param.name; });

// Unlike PCBOARD.SYS, a DOOR.SYS is only read: after open and close its bytes are the bytes
// written.
TEST(LineDropFiles, NothingIsWrittenBack) {
  TestMachine tm;
  Scratch dir;
  const std::string text = full_door_sys().text(DoorSys::kLongForm);
  dir.write("DOOR.SYS", text);
  // The path is given in lower case through Argument, whose text open_door upper-cases in place,
  // as the Session tests show through path_.
  testing_support::Argument path("door.sys");
  open_door(path.text, nullptr, nullptr);
  close_door();
  EXPECT_EQ(dir.read("DOOR.SYS"), text);
}

}  // namespace
