// Tests of the door through the caller's terminal on a test machine: the
// ansi profile sends the bytes the door sends without it, utf8 sends the
// menu's boxes as UTF-8 glyphs, and DEL and the cursor keys work at a prompt.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/nodeseek.h"
#include "doorlib/door.h"
#include "host/link/terminal_link.h"
#include "tests/support/test_machine.h"

namespace {

using host::TerminalProfile;
using testing_support::ScriptedLink;
using testing_support::TestMachine;

// A remote session on COM1; the caller's line can be put behind the
// terminal layer at any time.
struct ThroughTheTerminal : ::testing::Test {
  ThroughTheTerminal() {
    local = 0;
    display = 1;
    graphics = 1;
    min_left = 60;
    set_clock_texts(system_time_HHMMSS, todays_date_MMDDYY);
    open_comm(1);
    line = &tm.link();
    line->take_output();
  }
  // From now on the caller's line is a fresh one behind the terminal layer.
  void use_terminal(TerminalProfile profile) {
    auto fresh = std::make_unique<ScriptedLink>();
    line = fresh.get();
    tm.machine().attach_link(std::make_unique<host::TerminalLink>(
        std::move(fresh), host::TerminalSetting{false, profile}, tm.clock()));
  }
  std::string caller() {
    tm.run_until([] { return tqueue_len() == 0 && tx_busy == 0; }, 30);
    tm.run_for(0.2);
    return line->take_output();
  }
  // The banner, then the menu until the caller's X.
  std::string banner_and_menu() {
    show_banner();
    line->send("x\r");
    menu();
    return caller();
  }
  TestMachine tm;
  ScriptedLink* line;
};

TEST_F(ThroughTheTerminal, AnsiProfileSendsExactlyTheDoorsBytes) {
  for (int g : {1, 0}) {
    graphics = g;
    const std::string bare = banner_and_menu();
    ASSERT_NE(bare.find("\xDA\xC4\xC4"), std::string::npos);
    use_terminal(TerminalProfile::kAnsi);
    EXPECT_EQ(banner_and_menu(), bare) << "graphics " << g;
  }
}

bool valid_utf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

TEST_F(ThroughTheTerminal, Utf8ProfileSendsTheMenusBoxesAsGlyphs) {
  use_terminal(TerminalProfile::kUtf8);
  const std::string sent = banner_and_menu();
  EXPECT_TRUE(valid_utf8(sent));
  EXPECT_NE(sent.find("┌──"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[2J\x1b[H"), std::string::npos);
  EXPECT_NE(sent.find("Ver. 2.0ß"), std::string::npos);
}

TEST_F(ThroughTheTerminal, Utf8PlainModeClearsWithHomeAndClear) {
  use_terminal(TerminalProfile::kUtf8);
  graphics = 0;
  clr_screen();
  EXPECT_EQ(caller(), "\x1b[H\x1b[2J");
}

// What the door reads and echoes for `keys` typed at a line prompt.
struct Line {
  std::string cmdline, echo;
  int scan_code;
};

struct KeysAtAPrompt : ThroughTheTerminal, ::testing::WithParamInterface<TerminalProfile> {
  Line read_line(const std::string& keys) {
    line->send(keys);
    get_cmdline();
    return Line{cmdline, caller(), scan_code};
  }
};

TEST_P(KeysAtAPrompt, DelErasesAsBackspaceDoes) {
  const Line with_backspace = read_line("ab\bc\r");
  use_terminal(GetParam());
  const Line with_del = read_line(
      "ab\x7f"
      "c\r");
  EXPECT_EQ(with_del.cmdline, "AC");
  EXPECT_EQ(with_del.cmdline, with_backspace.cmdline);
  EXPECT_EQ(with_del.echo, with_backspace.echo);
}

TEST_P(KeysAtAPrompt, ArrowKeyEndsTheLineAsTheCallersExtendedKey) {
  const Line extended = read_line(std::string("ab\0\x48", 4));
  use_terminal(GetParam());
  for (const char* arrow : {"ab\x1b[A", "ab\x1bOA"}) {
    scan_code = 0;
    const Line vt = read_line(arrow);
    EXPECT_EQ(vt.cmdline, "AB");
    EXPECT_EQ(vt.scan_code, 0x4800);
    EXPECT_EQ(vt.cmdline, extended.cmdline);
    EXPECT_EQ(vt.echo, extended.echo);
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, KeysAtAPrompt,
                         ::testing::Values(TerminalProfile::kAnsi, TerminalProfile::kUtf8),
                         [](const auto& info) {
                           return info.param == TerminalProfile::kAnsi ? "Ansi" : "Utf8";
                         });

}  // namespace
