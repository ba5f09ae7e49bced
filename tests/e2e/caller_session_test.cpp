// End-to-end: the built program with a caller on its standard input and
// output, as a BBS hands one over, read through a real terminal emulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/caller_terminal.h"
#include "tests/e2e/door_node.h"
#include "tests/support/drop_files.h"

namespace {

using e2e::CallerTerminal;
using e2e::kCallerOnStdio;
using testing_support::DoorSys;
using testing_support::PcboardSys;

// The sample data, with a remote caller's PCBOARD.SYS (COM1, 2400 bps).
struct CallerSession : e2e::DoorNode {
  // The scratch directory is the current one and already holds DoorNode's sample files; the drop
  // file is added beside them.
  CallerSession() { dir.write("PCBOARD.SYS", drop_file.as_string()); }

  // `program` on the PCBOARD.SYS, its caller on standard input and output.
  std::unique_ptr<CallerTerminal> start_program(const char* program = NODESEEK_PROGRAM) {
    // The default line is a pseudo-terminal as standard input and output; kCallerOnStdio tells the
    // door its caller is there and that it has no console.
    return std::make_unique<CallerTerminal>(program, std::vector<std::string>{"PCBOARD.SYS"},
                                            here(), kCallerOnStdio);
  }

  // Kept as the reference that each test compares the written-back drop file against.
  PcboardSys drop_file;
};

// At a More prompt: stop the listing.
void stop_listing(CallerTerminal& t) {
  // A missing prompt fails only this helper; the calling test goes on and fails at its next wait.
  ASSERT_TRUE(t.wait_for("More: (Y)es or (N)o (Enter)=Yes:")) << t.screen();
  t.type("n\r");
}

TEST_F(CallerSession, ThroughTheMenuAndEverySearchAndOut) {
  auto t = start_program();
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  EXPECT_NE(t->screen().find("Ver. 2.0"), std::string::npos);
  t->type("\r");
  ASSERT_TRUE(t->wait_for("Other Commands")) << t->screen();  // the ANSI menu
  ASSERT_TRUE(t->wait_for("Command?"));

  t->type("a 212\r");
  ASSERT_TRUE(t->wait_for("Please Enter Three Digit Area Code or (000)")) << t->screen();
  t->type("212\r");
  ASSERT_TRUE(t->wait_for("More: (Y)es or (N)o (Enter)=Yes:")) << t->screen();
  int listed = 0;
  // Counts the screen's 25 rows that start with an area-code entry; 19 or more shows the first
  // page filled before the pause.
  for (int row = 0; row < 25; ++row) listed += t->row(row).substr(0, 4) == "212-";
  EXPECT_GE(listed, 19) << t->screen();
  t->type("n\r");

  ASSERT_TRUE(t->wait_for("Command?"));
  t->type("q\r");
  ASSERT_TRUE(t->wait_for("(Q) is not a command! Please Try again:")) << t->screen();
  ASSERT_TRUE(t->wait_for("press any key.."));
  t->type(" ");

  t->type("s\r");
  ASSERT_TRUE(t->wait_for("Please Enter Two Letter State Code:")) << t->screen();
  // The state search pages too, and stop_listing answers its first More prompt with N.
  t->type("ny\r");
  stop_listing(*t);

  ASSERT_TRUE(t->wait_for("Command?"));
  t->type("n\r");
  ASSERT_TRUE(t->wait_for("Enter a THREE letter search String")) << t->screen();
  t->type("Har");
  ASSERT_TRUE(t->wait_for("Harbor")) << t->screen();
  // A short result ends on its own; otherwise the listing pauses at More within 2 s and is
  // stopped, and either way one key returns to the menu.
  if (!t->wait_for("End Of List.  Press any key...", std::chrono::seconds(2))) stop_listing(*t);
  t->type(" ");

  ASSERT_TRUE(t->wait_for("Command?"));
  t->type("g\r");
  ASSERT_TRUE(t->wait_for("ANSI graphics mode now OFF")) << t->screen();
  t->type(" ");
  ASSERT_TRUE(t->wait_for("Other Stuff")) << t->screen();  // the plain menu

  t->type("x\r");
  ASSERT_TRUE(t->wait_for("Returning to system, Please wait...")) << t->screen();
  EXPECT_EQ(t->wait_exit(), 0);
  // After the last mention of ANSI turning off, no escape sequence starting with ESC [ may be
  // sent.
  EXPECT_EQ(t->received().find("\x1b[", t->received().rfind("ANSI graphics mode now OFF")),
            std::string::npos);

  const std::string written = dir.read("PCBOARD.SYS");
  ASSERT_EQ(written.size(), 128u);
  // The drop file comes back at 128 bytes, identical except for the two bytes at offsets 109 and
  // 110.
  EXPECT_EQ(written.substr(0, 109), drop_file.as_string().substr(0, 109));
  EXPECT_EQ(written.substr(111), drop_file.as_string().substr(111));
}

TEST_F(CallerSession, FileCommandsFromADoorSys) {
  dir.write("DOOR.SYS", DoorSys().text());
  // DOOR.SYS is named on the command line, so the PCBOARD.SYS the fixture wrote is never read.
  auto t = start({"DOOR.SYS"}, kCallerOnStdio);
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("\r", "Command? "));

  // V, paged by the caller's ten lines.
  ASSERT_TRUE(t->type_and_wait("v\r", "More: ")) << t->screen();
  // Enter at More means yes, so a second page follows.
  ASSERT_TRUE(t->type_and_wait("\r", "More: ")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("n\r", "Press any key to return to Menu.")) << t->screen();
  ASSERT_TRUE(t->type_and_wait(" ", "Command? "));

  // V NS: no pause at all.
  const size_t before = t->received().size();
  ASSERT_TRUE(t->type_and_wait("v ns\r", "Press any key to return to Menu.")) << t->screen();
  // Searches only the bytes sent after the command was typed.
  EXPECT_EQ(t->received().find("More: ", before), std::string::npos);
  ASSERT_TRUE(t->type_and_wait(" ", "Command? "));

  ASSERT_TRUE(t->type_and_wait("i ns\r", "press any key..")) << t->screen();
  EXPECT_NE(t->received().find("NODE SEEK 2.0 - Instructions"), std::string::npos);
  ASSERT_TRUE(t->type_and_wait(" ", "Command? "));

  ASSERT_TRUE(t->type_and_wait("g\r", "ANSI graphics mode now OFF")) << t->screen();
  ASSERT_TRUE(t->type_and_wait(" ", "Other Stuff"));
  ASSERT_TRUE(t->type_and_wait("g\r", "ANSI graphics mode is ON")) << t->screen();
  ASSERT_TRUE(t->type_and_wait(" ", "Other Commands"));

  // V X: the listing, then out as with X.
  ASSERT_TRUE(t->type_and_wait("v x\r", "More: ")) << t->screen();
  // NS at the question leaves the stacked X in place (an N would replace it).
  ASSERT_TRUE(t->type_and_wait("ns\r", "Press any key to return to Menu.")) << t->screen();
  ASSERT_TRUE(t->type_and_wait(" ", "Returning to system")) << t->screen();
  EXPECT_EQ(t->wait_exit(), 0) << standard_error();
  // The door reads DOOR.SYS but leaves it exactly as written.
  EXPECT_EQ(dir.read("DOOR.SYS"), DoorSys().text());  // never written back
}

TEST_F(CallerSession, OneArgumentBuildRunsTheSameSession) {
  // Same fixture and drop file, but the other build of the program.
  auto t = start_program(NODESEEK1_PROGRAM);
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  t->type("\rx\r");
  ASSERT_TRUE(t->wait_for("Returning to system")) << t->screen();
  EXPECT_EQ(t->wait_exit(), 0) << standard_error();
}

TEST_F(CallerSession, HangingUpMidListingEndsTheSessionWithTheDropFileWrittenBack) {
  auto t = start_program();
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  t->type("\r");
  ASSERT_TRUE(t->wait_for("Command?"));
  t->type("a\r");
  ASSERT_TRUE(t->wait_for("Three Digit Area Code"));
  t->type("212\r");
  ASSERT_TRUE(t->wait_for("More: (Y)es or (N)o"));
  std::filesystem::remove("PCBOARD.SYS.before");
  t->hang_up();
  // A hang-up ends with code 1; 15 s bounds the wait.
  EXPECT_EQ(t->wait_exit(std::chrono::seconds(15)), 1);
  EXPECT_FALSE(t->running());
  const std::string written = dir.read("PCBOARD.SYS");
  ASSERT_EQ(written.size(), 128u);
  // Even after a hang-up, the first 109 bytes of the drop file are written back unchanged.
  EXPECT_EQ(written.substr(0, 109), drop_file.as_string().substr(0, 109));
}

TEST_F(CallerSession, MissingConfigurationEndsWithCodeTwo) {
  std::filesystem::remove("nodeseek.cfg");
  auto t = start_program();
  // Without nodeseek.cfg the program exits with 2.
  EXPECT_EQ(t->wait_exit(), 2);
  // The message goes to stderr.log and none of it to the caller.
  EXPECT_EQ(t->received().find("CONFIURATION"), std::string::npos);  // not on the caller's line
  EXPECT_NE(standard_error().find("CONFIURATION FILE NOT FOUND!"), std::string::npos);
}

TEST_F(CallerSession, MissingDropFileEndsWithCodeOne) {
  std::filesystem::remove("PCBOARD.SYS");
  auto t = start_program();
  // Without the named drop file the program exits with 1, its error in stderr.log and nothing on
  // the caller's line.
  EXPECT_EQ(t->wait_exit(), 1);
  EXPECT_EQ(t->received().find("ERROR"), std::string::npos);
  EXPECT_NE(standard_error().find("ERROR: Unable to open: PCBOARD.SYS"), std::string::npos);
}

}  // namespace
