// Tests of the input routines: keys from both sides, the line editor,
// stacked parameters, prompts and the More question.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/doorlib/io/io_fixture.h"
#include "tests/support/case_names.h"

namespace {

using testing_support::CallerIo;

// ESC, tab and LF are dropped. The backspace is echoed as "\b \b", the echo keeps the case as
// typed, and cmdline stores the line upper-cased.
TEST_F(CallerIo, LineEditorEchoesEditsAndUpperCases) {
  type("ab\bc\x1b\t\n d;e\r");
  get_cmdline();
  EXPECT_STREQ(cmdline, "AC D;E");
  EXPECT_EQ(caller(), "ab\b \bc d;e");  // the Enter is not echoed
}

TEST_F(CallerIo, LongLineKeeps127AndBellsTheRest) {
  // Typing slowly feeds four keys a tick, so all 130 keys arrive. The first 127 are kept, and each
  // of the three after them gets a bell instead of an echo.
  type_slowly(std::string(130, 'x') + "\r");
  get_cmdline();
  EXPECT_EQ(std::string(cmdline), std::string(127, 'X'));
  EXPECT_EQ(caller(), std::string(127, 'x') + "\a\a\a");
}

TEST_F(CallerIo, BackspaceAtTheStartWritesNothing) {
  // Backspaces with nothing to erase are neither echoed nor stored.
  type("\b\bz\r");
  get_cmdline();
  EXPECT_STREQ(cmdline, "Z");
  EXPECT_EQ(caller(), "z");
}

TEST_F(CallerIo, StackedParametersComeOneAtATime) {
  // Both the blank and the semicolon separate parameters, and each parameter comes back
  // upper-cased.
  type("a b;c\r");
  get_cmdline();
  std::string got;
  while (get_nextpar()) got += std::string(par) + "|";
  EXPECT_EQ(got, "A|B|C|");
  // After the last parameter, get_nextpar returns 0 with par emptied.
  EXPECT_STREQ(par, "");
  EXPECT_EQ(get_nextpar(), 0);
}

TEST_F(CallerIo, EmptyLineLeavesParAndSeparatorsOnlyClearIt) {
  std::strcpy(par, "OLD");
  type("\r");
  get_cmdline();
  // An empty line returns 0 and leaves par as it was. A line of nothing but separators returns 0
  // and empties par.
  EXPECT_EQ(get_nextpar(), 0);
  EXPECT_STREQ(par, "OLD");
  type("; ;\r");
  get_cmdline();
  EXPECT_EQ(get_nextpar(), 0);
  EXPECT_STREQ(par, "");
  EXPECT_EQ(get_nextpar(), 0);
}

TEST_F(CallerIo, CallersExtendedKeyEndsTheLineWithItsScanCode) {
  // A NUL announces an extended key, and its next byte becomes the high byte of scan_code, so 0x48
  // gives 0x4800.
  type(std::string("ab\0\x48", 4));
  get_cmdline();
  EXPECT_STREQ(cmdline, "AB");
  EXPECT_EQ(scan_code, 0x4800);
  type(std::string("\0\x0E\x50", 3));  // 0x0E repeats the announcement
  get_cmdline();
  EXPECT_EQ(scan_code, 0x5000);
}

TEST_F(CallerIo, CallersCrLfLeavesTheLineFeedForTheNextRead) {
  type("y\r\n");
  get_cmdline();
  EXPECT_STREQ(cmdline, "Y");
  // The LF after the CR is still waiting and is what the next key read returns.
  EXPECT_EQ(wait_keypress(), '\n');
}

TEST_F(CallerIo, LocalKeysComeFirstAndFunctionKeysEndTheLine) {
  tm.console().type_text("lo");
  // A function key that is not a hot key ends the line as Enter would, and key_source 1 marks the
  // line as typed locally.
  tm.console().type(host::Key{0, 0x3B});  // F1 is no hot key: Enter
  get_cmdline();
  EXPECT_STREQ(cmdline, "LO");
  EXPECT_EQ(key_source, 1);
}

TEST_F(CallerIo, InputReturnsAtOnceWhenTheSessionMustEnd) {
  // With DUMP_USER set, the typed line is ignored: cmdline stays empty and wait_keypress returns
  // 1.
  DUMP_USER = 1;
  type("abc\r");
  get_cmdline();
  EXPECT_STREQ(cmdline, "");
  EXPECT_EQ(wait_keypress(), 1);
}

TEST_F(CallerIo, SysopEndsTheSessionWithF8AtALinePrompt) {
  // Scan code 0x42 is F8, which sets both DUMP_USER and sysop_exit.
  tm.console().type(host::Key{0, 0x42});
  get_cmdline();
  EXPECT_EQ(DUMP_USER, 1);
  EXPECT_EQ(sysop_exit, 1);
}

TEST_F(CallerIo, ForceEnterWaitsForEnterAndErasesItsPrompt) {
  graphics = 0;
  type("x\r");
  force_enter();
  std::string erase;
  // The prompt is 28 characters, so it is erased by 28 pairs of blank and two steps back: "\b\b"
  // without graphics, or ESC[2D with graphics.
  for (int i = 0; i < 28; ++i) erase += " \b\b";
  EXPECT_EQ(caller(), " Press (Enter) to continue: " + erase);
  graphics = 1;
  type("\r");
  force_enter();
  erase.clear();
  for (int i = 0; i < 28; ++i) erase += " \x1b[2D";
  EXPECT_EQ(caller(), " Press (Enter) to continue: " + erase);
}

// The text typed at the More question, and the value nomore must return for it.
struct MoreCase {
  const char* typed;
  int result;
};

class Nomore : public CallerIo, public ::testing::WithParamInterface<MoreCase> {};

TEST_P(Nomore, Answers) {
  type(std::string(GetParam().typed) + "\r");
  EXPECT_EQ(nomore(), GetParam().result);
}

// Empty, Y and any other letter give 1, N and NO give 2, and anything starting with NS gives 0. A
// leading blank turns " ns" into 2.
INSTANTIATE_TEST_SUITE_P(More, Nomore,
                         ::testing::Values(MoreCase{"", 1}, MoreCase{"y", 1}, MoreCase{"N", 2},
                                           MoreCase{"no", 2}, MoreCase{"ns", 0}, MoreCase{"NSX", 0},
                                           MoreCase{"x", 1}, MoreCase{" ns", 2}),
                         [](const auto& info) {
                           return testing_support::readable_name(info.param.typed);
                         });

TEST_F(CallerIo, PromptDefRestoresTheColour) {
  color(15);
  caller();
  prompt_def("Name? ", "(Enter=none) ");
  // The prompt goes out in the yellow sequence and the hint in the green one, and then colour 15's
  // sequence is sent again.
  EXPECT_EQ(caller(), "\x1b[1;33;40mName? \x1b[1;32;40m(Enter=none) \x1b[1;37;40m");
  EXPECT_EQ(get_local_attr(), 15);
}

TEST_F(CallerIo, CheckAbortSeesTheSysopsCtrlKAndTheCallers) {
  EXPECT_EQ(check_abort(), 0);
  // The local Ctrl-K, scan 0x25, is only seen once pc::idle has processed the key.
  tm.console().type(host::Key{0x0B, 0x25});
  pc::idle();
  EXPECT_EQ(check_abort(), 1);
  // Once output_abort is set, check_abort keeps reporting 1.
  output_abort = 1;
  EXPECT_EQ(check_abort(), 1);
}

}  // namespace
