// End-to-end: callers on today's terminals. The real telnet client through
// a listener that hands its socket to the door, and UTF-8 and VT terminals
// on the stdio link, all read through libvterm.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/caller_terminal.h"
#include "tests/e2e/door_node.h"
#include "tests/e2e/telnet_caller.h"
#include "tests/support/drop_files.h"
#include "tests/support/text.h"

namespace {

using e2e::CallerTerminal;
using e2e::Emulation;
using e2e::TelnetCaller;

// The sample data, with a remote caller's PCBOARD.SYS (COM1, 2400 bps).
struct TodaysTerminals : e2e::DoorNode {
  TodaysTerminals() { dir.write("PCBOARD.SYS", testing_support::PcboardSys().as_string()); }

  // The door on the stdio link with NODESEEK_TERMINAL set to `terminal`.
  std::unique_ptr<CallerTerminal> on_stdio(const std::string& terminal, Emulation emulation) {
    return std::make_unique<CallerTerminal>(
        NODESEEK_PROGRAM, std::vector<std::string>{"PCBOARD.SYS"}, here(),
        std::vector<std::string>{"NODESEEK_LINK=stdio", "NODESEEK_CONSOLE=none",
                                 "NODESEEK_TERMINAL=" + terminal},
        emulation);
  }
  std::unique_ptr<TelnetCaller> by_telnet(const std::string& terminal, const std::string& term,
                                          Emulation emulation = {}) {
    return std::make_unique<TelnetCaller>(
        NODESEEK_PROGRAM, std::vector<std::string>{"PCBOARD.SYS"}, here(),
        std::vector<std::string>{"NODESEEK_CONSOLE=none", "NODESEEK_TERMINAL=" + terminal}, term,
        emulation);
  }
};

// The row that shows `text`, or -1.
int row_of(CallerTerminal& t, const std::string& text) {
  for (int row = 0; row < 25; ++row) {
    if (t.row(row).find(text) != std::string::npos) return row;
  }
  return -1;
}

// How many cells of the screen hold box-drawing glyphs (U+2500-U+257F).
int box_glyphs(CallerTerminal& t) {
  int count = 0;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const char32_t c = t.glyph(row, col);
      count += c >= 0x2500 && c <= 0x257F;
    }
  }
  return count;
}

TEST_F(TodaysTerminals, TelnetClientGetsOneEchoPerKeySingleKeysAndAPagedListing) {
  auto caller = by_telnet("ansi", "xterm");
  CallerTerminal& t = caller->terminal();
  ASSERT_TRUE(t.wait_for("Press (Enter) to continue:")) << t.screen();
  ASSERT_TRUE(t.type_and_wait("\r", "Command? ")) << t.screen();

  // One echo per key: the client echoes nothing itself.
  ASSERT_TRUE(t.type_and_wait("q", "q")) << t.screen();
  ASSERT_TRUE(t.type_and_wait("z", "z")) << t.screen();
  const int prompt = row_of(t, "Command? ");
  ASSERT_GE(prompt, 0) << t.screen();
  EXPECT_EQ(t.row(prompt).substr(t.row(prompt).find("Command? ")), "Command? qz") << t.screen();

  // Enter sends one line end: the next "press any key" waits for its key,
  // and that one key (no Enter) answers it.
  ASSERT_TRUE(t.type_and_wait("\r", "press any key..")) << t.screen();
  EXPECT_NE(t.screen().find("(QZ) is not a command!"), std::string::npos) << t.screen();
  const std::string screen = t.screen();
  EXPECT_EQ(screen.find("qz", screen.find("qz") + 1), std::string::npos) << screen;
  ASSERT_TRUE(t.type_and_wait(" ", "Command? ")) << t.screen();

  // A search that reads single keys: three letters, no Enter.
  ASSERT_TRUE(t.type_and_wait("n\r", "Enter a THREE letter search String")) << t.screen();
  ASSERT_TRUE(t.type_and_wait("Har", "Harbor")) << t.screen();
  if (t.wait_for("End Of List.  Press any key...", std::chrono::seconds(2))) {
    ASSERT_TRUE(t.type_and_wait(" ", "Command? ")) << t.screen();
  } else {
    ASSERT_TRUE(t.type_and_wait("n\r", "Command? ")) << t.screen();  // at its More prompt
  }

  // A listing paged with More: a page, Enter for the next, N to stop.
  ASSERT_TRUE(t.type_and_wait("a\r", "Three Digit Area Code")) << t.screen();
  ASSERT_TRUE(t.type_and_wait("212\r", "More: ")) << t.screen();
  int listed = 0;
  for (int row = 0; row < 25; ++row) listed += t.row(row).substr(0, 4) == "212-";
  EXPECT_GE(listed, 19) << t.screen();
  ASSERT_TRUE(t.type_and_wait("\r", "More: ")) << t.screen();
  ASSERT_TRUE(t.type_and_wait("n\r", "Command? ")) << t.screen();

  ASSERT_TRUE(t.type_and_wait("x\r", "Returning to system")) << t.screen();
  EXPECT_EQ(caller->wait_door_exit(), 0) << dir.read("door.log");
  // The door's end closes the connection, and the client goes too.
  EXPECT_GE(t.wait_exit(), 0);
  EXPECT_NE(standard_error().find("Connection closed by foreign host."), std::string::npos)
      << standard_error();
}

TEST_F(TodaysTerminals, TelnetXtermOnAutoGetsUtf8FromItsTerminalType) {
  auto caller = by_telnet("auto", "xterm", Emulation{.utf8 = true});
  CallerTerminal& t = caller->terminal();
  ASSERT_TRUE(t.wait_for("Press (Enter) to continue:")) << t.screen();
  EXPECT_EQ(t.received().find("\x1b[6n"), std::string::npos);  // no probe was needed
  // The banner's glyphs, on a screen cleared and homed: the banner starts
  // on the top row, where telnet's own lines were.
  const int version = row_of(t, "Ver. 2.0");
  ASSERT_GE(version, 0) << t.screen();
  EXPECT_EQ(t.glyph(version, static_cast<int>(t.row(version).find("Ver. 2.0")) + 8), U'ß');
  EXPECT_EQ(row_of(t, "Connected to"), -1) << t.screen();
  EXPECT_EQ(t.glyph(0, static_cast<int>(t.row(0).find_first_not_of(' '))), U'█') << t.screen();
  ASSERT_TRUE(t.type_and_wait("\r", "Command? ")) << t.screen();
  EXPECT_GE(box_glyphs(t), 150) << t.screen();
  ASSERT_TRUE(t.type_and_wait("x\r", "Returning to system")) << t.screen();
  EXPECT_EQ(caller->wait_door_exit(), 0) << dir.read("door.log");
}

TEST_F(TodaysTerminals, Utf8MenuShowsItsBoxDrawingGlyphs) {
  auto t = on_stdio("utf8", Emulation{.utf8 = true});
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("\r", "Command? ")) << t->screen();
  const int title = row_of(*t, "Available Searches");
  ASSERT_GE(title, 0) << t->screen();
  EXPECT_EQ(t->glyph(title, 0), U'┌');
  EXPECT_EQ(t->glyph(title, 1), U'─');
  EXPECT_GE(box_glyphs(*t), 150) << t->screen();
  t->type("x\r");
  EXPECT_EQ(t->wait_exit(), 0);
}

TEST_F(TodaysTerminals, DelErasesAndAnArrowEndsTheLine) {
  auto t = on_stdio("utf8", Emulation{.utf8 = true});
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("\r", "Command? ")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("qz\x7f", "\b \b")) << t->screen();
  const int prompt = row_of(*t, "Command? ");
  EXPECT_EQ(t->row(prompt).substr(t->row(prompt).find("Command? ")), "Command? q");
  // The cursor-up key ends the line as Enter does.
  ASSERT_TRUE(t->type_and_wait("\x1b[A", "(Q) is not a command!")) << t->screen();
  ASSERT_TRUE(t->type_and_wait(" ", "Command? ")) << t->screen();
  t->type("x\r");
  EXPECT_EQ(t->wait_exit(), 0);
}

TEST_F(TodaysTerminals, AutoProbesATerminalThatAnswersAndErasesTheProbe) {
  auto t = on_stdio("auto", Emulation{.utf8 = true, .answers = true});
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  EXPECT_NE(t->received().find("\x1b[6n"), std::string::npos);
  EXPECT_GE(box_glyphs(*t), 10) << t->screen();  // the banner's shadow lines
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) EXPECT_NE(t->glyph(row, col), U'\u28E0');
  }
  ASSERT_TRUE(t->type_and_wait("\r", "Command? ")) << t->screen();
  t->type("x\r");
  EXPECT_EQ(t->wait_exit(), 0);
}

TEST_F(TodaysTerminals, AutoWithATerminalThatNeverAnswersIsAnsi) {
  auto t = on_stdio("auto", Emulation{});
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  const std::string& sent = t->received();
  const size_t erased = sent.find("\r        \r");
  ASSERT_NE(erased, std::string::npos);
  EXPECT_NE(sent.find("Ver. 2.0\xE1", erased), std::string::npos);  // code page 437
  t->type("\rx\r");
  EXPECT_EQ(t->wait_exit(), 0);
}

// ---- NODESEEK_TERMINAL unset: the door chooses per caller ----

enum class Caller { kTelnetXterm, kAnsweringTerminal, kSilentTerminal };

struct UnsetCase {
  const char* name;
  Caller caller;
  bool utf8;           // the profile the caller gets
  const char* logged;  // why, in the log
};

class UnsetTerminal : public TodaysTerminals, public ::testing::WithParamInterface<UnsetCase> {};

// Today's telnet client and a UTF-8 terminal get clean glyphs, the menu at the
// top of a homed screen; a terminal that cannot tell gets the door's bytes.
TEST_P(UnsetTerminal, ChoosesPerCallerAndSaysWhy) {
  const UnsetCase& c = GetParam();
  std::unique_ptr<TelnetCaller> telnet;
  std::unique_ptr<CallerTerminal> direct;
  if (c.caller == Caller::kTelnetXterm) {
    telnet = std::make_unique<TelnetCaller>(
        NODESEEK_PROGRAM, std::vector<std::string>{"PCBOARD.SYS"}, here(),
        std::vector<std::string>{"NODESEEK_CONSOLE=none"}, "xterm", Emulation{.utf8 = true});
  } else {
    direct = std::make_unique<CallerTerminal>(
        NODESEEK_PROGRAM, std::vector<std::string>{"PCBOARD.SYS"}, here(), e2e::kCallerOnStdio,
        Emulation{.utf8 = c.utf8, .answers = c.caller == Caller::kAnsweringTerminal});
  }
  CallerTerminal& t = telnet ? telnet->terminal() : *direct;
  ASSERT_TRUE(t.wait_for("Press (Enter) to continue:")) << t.screen();
  if (c.utf8) {
    EXPECT_GE(box_glyphs(t), 10) << t.screen();  // the banner's shadow lines
  } else {
    EXPECT_NE(t.received().find("Ver. 2.0\xE1"), std::string::npos);  // code page 437
  }
  ASSERT_TRUE(t.type_and_wait("\r", "Command? ")) << t.screen();
  if (c.utf8) {
    const char32_t corner = t.glyph(0, 0);  // the menu's box, on a homed screen
    EXPECT_TRUE(corner >= 0x2500 && corner <= 0x257F) << t.screen();
    EXPECT_GE(box_glyphs(t), 150) << t.screen();
  }
  ASSERT_TRUE(t.type_and_wait("x\r", "Returning to system")) << t.screen();
  EXPECT_EQ(telnet ? telnet->wait_door_exit() : t.wait_exit(), 0);
  const std::string logged = telnet ? dir.read("door.log") : standard_error();
  EXPECT_EQ(testing_support::count_of(logged, c.logged), 1) << logged;
}

INSTANTIATE_TEST_SUITE_P(
    Callers, UnsetTerminal,
    ::testing::Values(UnsetCase{"TelnetXterm", Caller::kTelnetXterm, true,
                                "caller's terminal: utf8, terminal type \""},
                      UnsetCase{"AnsweringUtf8Terminal", Caller::kAnsweringTerminal, true,
                                "caller's terminal: utf8, cursor report at column 2"},
                      UnsetCase{"SilentTerminal", Caller::kSilentTerminal, false,
                                "caller's terminal: ansi, no cursor report"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Enter as raw clients and pipes send it ----

// A raw TCP client (nc) sends LF for Enter, a telnet client CR LF or CR NUL,
// a terminal CR: each is one Enter. "a" Enter, then "212" Enter: a second
// Enter hidden in a line end would answer the area code's prompt empty.
struct EnterCase {
  const char* name;
  bool socket;  // a socket spoken to in telnet (DOOR32.SYS), else stdio
  std::string enter;
};

class EnterKeys : public e2e::DoorNode, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterKeys, AreOneEnterEach) {
  const EnterCase& c = GetParam();
  std::unique_ptr<CallerTerminal> t;
  if (c.socket) {
    dir.write("DOOR32.SYS", testing_support::door32_sys(2, 5));
    e2e::CallerLine line;
    line.kind = e2e::CallerLine::Kind::kSocket;
    line.handle = 5;
    line.telnet = true;
    t = start({"DOOR32.SYS"}, {"NODESEEK_TERMINAL=ansi"}, line);
  } else {
    dir.write("PCBOARD.SYS", testing_support::PcboardSys().as_string());
    t = start({"PCBOARD.SYS"}, {"NODESEEK_LINK=stdio", "NODESEEK_CONSOLE=none"});
  }
  ASSERT_TRUE(t->wait_for("Press (Enter) to continue:")) << t->screen();
  ASSERT_TRUE(t->type_and_wait(c.enter, "Command? ")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("a" + c.enter, "Three Digit Area Code")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("212" + c.enter, "More: ")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("n" + c.enter, "Command? ")) << t->screen();
  ASSERT_TRUE(t->type_and_wait("x" + c.enter, "Returning to system")) << t->screen();
  EXPECT_EQ(t->wait_exit(), 0) << standard_error();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, EnterKeys,
    ::testing::Values(EnterCase{"LfOverASocket", true, "\n"},
                      EnterCase{"CrLfOverASocket", true, "\r\n"},
                      EnterCase{"CrNulOverASocket", true, std::string("\r\0", 2)},
                      EnterCase{"LfOnStdio", false, "\n"}, EnterCase{"CrLfOnStdio", false, "\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TodaysTerminals, UnknownTerminalSettingEndsWithCodeOne) {
  auto t = on_stdio("vt100", Emulation{});
  EXPECT_EQ(t->wait_exit(), 1);
  EXPECT_NE(standard_error().find("NODESEEK_TERMINAL must be ansi, utf8 or auto"),
            std::string::npos)
      << standard_error();
  EXPECT_EQ(t->received().find("NODESEEK_TERMINAL"), std::string::npos);
}

}  // namespace
