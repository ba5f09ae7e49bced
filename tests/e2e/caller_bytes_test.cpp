// End-to-end: the bytes a caller receives in a fixed session (banner, menu, a
// paged area-code listing, the whole list non-stop, the exit) are exactly the
// bytes the door has always sent; their checksum is kept here.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/e2e/caller_terminal.h"
#include "tests/e2e/fixed_session.h"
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

struct CallerBytes : ::testing::Test {
  CallerBytes() { e2e::write_fixed_session_files(dir); }
  Scratch dir;
};

TEST_F(CallerBytes, AFixedSessionSendsTheSameBytesAsEver) {
  CallerTerminal t(NODESEEK_PROGRAM, {"DOOR.SYS"}, std::filesystem::current_path().string(),
                   {"NODESEEK_LINK=stdio", "NODESEEK_CONSOLE=none", "NODESEEK_TERMINAL=ansi"});
  ASSERT_TRUE(t.wait_for("Press (Enter) to continue:")) << t.screen();
  for (const e2e::FixedStep& step : e2e::kFixedSession) {
    ASSERT_TRUE(t.type_and_wait(step.keys, step.until)) << step.keys << "\n" << t.screen();
  }
  EXPECT_EQ(t.wait_exit(), 0) << dir.read("stderr.log");

  EXPECT_EQ(t.received().size(), 24548u);
  EXPECT_EQ(checksum(t.received()), 0x49d1bc561929c0c6ULL);
}

}  // namespace
