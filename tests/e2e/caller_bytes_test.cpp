// End-to-end: the bytes a caller receives in a fixed session (banner, menu, a
// paged area-code listing, the whole list non-stop, the exit) are exactly the
// bytes the door has always sent; their checksum is kept here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/e2e/caller_terminal.h"
#include "tests/support/drop_files.h"

namespace {

using e2e::CallerTerminal;
using testing_support::Scratch;

// FNV-1a, 64 bits.
uint64_t checksum(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// 120 boards, 30 of them in area code 212, in the list's fixed columns.
std::string bbs_list() {
  std::string text;
  for (int i = 0; i < 120; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "%03d-555-%04d  %-22s %-32s%s\r\n", i % 4 == 0 ? 212 : 300 + i,
                  1000 + i, i % 3 == 0 ? "New York, NY" : "Springfield, IL",
                  i % 5 == 0 ? "The Harbor Light" : "Board Number Whatever", "9*");
    text += line;
  }
  return text;
}

struct CallerBytes : ::testing::Test {
  CallerBytes() {
    dir.write("DOOR.SYS", testing_support::DoorSys().text());
    dir.write("BBSROLL", bbs_list());
    dir.write("nodeseek.cfg", "D\r\n");
    dir.write("inst.doc", "How to use the door.\r\n");
  }
  Scratch dir;
};

TEST_F(CallerBytes, AFixedSessionSendsTheSameBytesAsEver) {
  CallerTerminal t(NODESEEK_PROGRAM, {"DOOR.SYS"}, std::filesystem::current_path().string(),
                   {"NODESEEK_LINK=stdio", "NODESEEK_CONSOLE=none", "NODESEEK_TERMINAL=ansi"});
  ASSERT_TRUE(t.wait_for("Press (Enter) to continue:")) << t.screen();
  ASSERT_TRUE(t.type_and_wait("\r", "Command? ")) << t.screen();

  ASSERT_TRUE(t.type_and_wait("a\r", "to return to Main Menu: ")) << t.screen();
  ASSERT_TRUE(t.type_and_wait("212\r", "More: ")) << t.screen();
  ASSERT_TRUE(t.type_and_wait("\r", "More: ")) << t.screen();
  ASSERT_TRUE(t.type_and_wait("y\r", "More: ")) << t.screen();
  ASSERT_TRUE(t.type_and_wait("\r", "End Of List.  Press any key...")) << t.screen();
  ASSERT_TRUE(t.type_and_wait(" ", "Command? ")) << t.screen();

  ASSERT_TRUE(t.type_and_wait("v ns\r", "Press any key to return to Menu.")) << t.screen();
  ASSERT_TRUE(t.type_and_wait(" ", "Command? ")) << t.screen();

  ASSERT_TRUE(t.type_and_wait("x\r", "Returning to system, Please wait...      \r\n"))
      << t.screen();
  EXPECT_EQ(t.wait_exit(), 0) << dir.read("stderr.log");

  EXPECT_EQ(t.received().size(), 24548u);
  EXPECT_EQ(checksum(t.received()), 0x49d1bc561929c0c6ULL);
}

}  // namespace
