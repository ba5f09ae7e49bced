// Tests of the application's pieces on a test machine: the area-code table,
// the banner in both forms, the menu in both forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/nodeseek.h"
#include "doorlib/door.h"
#include "tests/support/drop_files.h"
#include "tests/support/test_machine.h"
#include "tests/support/text.h"

namespace {

using testing_support::lines_of;
using testing_support::TestMachine;

// The rule the table was drawn up by: a first digit 2-9, a second 0 or 1, a
// third 1-9, not ending in 11, not 706, 905, 909 or 917; and 499.
bool by_the_rule(int code) {
  const int first = code / 100, second = code / 10 % 10, third = code % 10;
  if (code == 499) return true;
  if (first < 2 || second > 1 || third == 0) return false;
  if (code % 100 == 11) return false;
  return code != 706 && code != 905 && code != 909 && code != 917;
}

TEST(AreaCodes, TheTableFollowsItsRule) {
  int count = 0;
  for (int code = 0; code <= 999; ++code) {
    const std::string text = (code < 100 ? (code < 10 ? "00" : "0") : "") + std::to_string(code);
    EXPECT_EQ(is_area_code(text.c_str()), by_the_rule(code)) << text;
    count += by_the_rule(code);
  }
  EXPECT_EQ(count, 133);
  EXPECT_EQ(area_code_count(), 133);
  EXPECT_FALSE(is_area_code("ABC"));
}

// A remote session with no port: what would go to the caller is kept by the
// scripted link of a COM1 session.
struct Screens : ::testing::Test {
  Screens() {
    local = 0;
    display = 1;
    min_left = 60;
    set_clock_texts(system_time_HHMMSS, todays_date_MMDDYY);
    open_comm(1);
    tm.link().take_output();
  }
  std::string caller() {
    tm.run_until([] { return tqueue_len() == 0 && tx_busy == 0; }, 30);
    tm.run_for(0.2);
    return tm.link().take_output();
  }
  TestMachine tm;
};

TEST_F(Screens, PlainBannerSendsNoEscapeSequence) {
  graphics = 0;
  show_banner();
  const std::string sent = caller();
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);
  EXPECT_NE(sent.find("  Ver. 2.0\xE1\r\n"), std::string::npos);
  EXPECT_NE(sent.find("\xDB\xDB"), std::string::npos);
  EXPECT_EQ(sent.substr(0, 7), std::string(7, ' '));
}

std::vector<size_t> block_runs(const std::string& line) {
  std::vector<size_t> runs;
  for (size_t i = line.find('\xDB'); i != std::string::npos; i = line.find('\xDB', i)) {
    const size_t end = std::min(line.find_first_not_of('\xDB', i), line.size());
    runs.push_back(end - i);
    i = end;
  }
  return runs;
}

// Block letters with strokes six blocks wide, a row of shadow under each row
// of letters, and the version beside the last row, all within 79 columns.
TEST_F(Screens, BannerLettersHaveStrokesSixBlocksWide) {
  graphics = 0;
  show_banner();
  const std::vector<std::string> lines = lines_of(caller());
  ASSERT_EQ(lines.size(), 12u);
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_LE(lines[i].size(), 79u);
    const std::vector<size_t> runs = block_runs(lines[i]);
    if (i % 6 == 5) {
      EXPECT_TRUE(runs.empty());  // the line of shadow that ends a row of letters
      EXPECT_NE(lines[i].find('\xC0'), std::string::npos);
      continue;
    }
    ASSERT_FALSE(runs.empty());
    EXPECT_GE(runs.front(), 6u);  // the first letter's stroke
    for (size_t run : runs) EXPECT_GE(run, 3u);
  }
  EXPECT_NE(lines[10].find("  Ver. 2.0\xE1"), std::string::npos);
}

TEST_F(Screens, AnsiBannerColoursBlocksAndShadow) {
  graphics = 1;
  show_banner();
  const std::string sent = caller();
  EXPECT_EQ(sent.substr(0, 13), "\x1b[7C\x1b[0;1;32m");
  EXPECT_NE(sent.find("\x1b[34m\xDB"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[32m\xB3"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[0m\r\n"), std::string::npos);
  EXPECT_EQ(sent.find("       \xDB"), std::string::npos);  // the indentation is a cursor move
  EXPECT_EQ(sent.find("    "), std::string::npos);         // so are the wide gaps
  EXPECT_NE(sent.find("\xDB\x1b[6C\x1b[32m\xB3"), std::string::npos);  // inside O and D
}

// The row "Command? " stands on, in either form of the menu, at once or
// after a wrong command.
struct PromptRowCase {
  const char* name;
  int graphics;
  bool wrong_command_first;
  int row;  // counted from 1
};

class MenuPrompt : public Screens, public ::testing::WithParamInterface<PromptRowCase> {};

TEST_P(MenuPrompt, StandsOnItsRow) {
  const PromptRowCase& c = GetParam();
  graphics = static_cast<int16_t>(c.graphics);
  int prompts = 0, row = 0;
  tm.link().set_watcher([&](const std::string& received) {
    if (received.ends_with("press any key..")) tm.link().send(" ");
    if (!received.ends_with("Command? ")) return;
    ++prompts;
    if (c.wrong_command_first && prompts == 1) {
      tm.link().send("q\r");
      return;
    }
    row = tm.machine().video().screen().cursor_row + 1;
    tm.link().send("x\r");
  });
  menu();
  EXPECT_EQ(row, c.row);
  EXPECT_EQ(prompts, c.wrong_command_first ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Menu, MenuPrompt,
                         ::testing::Values(PromptRowCase{"Ansi", 1, false, 15},
                                           PromptRowCase{"Plain", 0, false, 17},
                                           PromptRowCase{"AnsiAfterAWrongCommand", 1, true, 17},
                                           PromptRowCase{"PlainAfterAWrongCommand", 0, true, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// The configuration line is read with a limit of 40 bytes: 39 characters at
// most, the first one deciding.
TEST(Configuration, KeepsThirtyNineCharactersOfItsLine) {
  TestMachine tm;
  testing_support::Scratch dir;
  dir.write("PCBOARD.SYS", testing_support::PcboardSys().as_string());
  const std::string line = "D" + std::string(44, '-');
  dir.write("nodeseek.cfg", line + "\r\n");
  tm.link().set_watcher([&](const std::string& received) {
    if (received.ends_with("Press (Enter) to continue: ")) tm.link().send("\r");
    if (received.ends_with("Command? ")) tm.link().send("x\r");
  });
  char program[] = "nodeseek", drop_file[] = "PCBOARD.SYS";
  char* argv[] = {program, drop_file, nullptr};
  EXPECT_EQ(nodeseek_main(2, argv), 0);
  EXPECT_EQ(std::string(check_areacode), line.substr(0, 39));
  std::fclose(cfg_p);  // the program keeps it open to its end
}

// With no page length the area-code listing never pauses, even past 65535
// lines; an end request in the middle of it ends the session between two
// lines, rather than after a scan of the rest of the list.
struct LongListingCase {
  const char* name;
  std::string board;  // every line of the list
  int boards;
  bool end_request;  // made as soon as a board has reached the caller
  int exit_code;     // -1: the search returned
  bool to_the_end;   // "End Of List." reached the caller
};

class LongListing : public Screens, public ::testing::WithParamInterface<LongListingCase> {};

TEST_P(LongListing, NeverPausesAndStopsOnAnEndRequest) {
  const LongListingCase& c = GetParam();
  testing_support::Scratch dir;
  std::string list;
  for (int i = 0; i < c.boards; ++i) list += c.board;
  dir.write("BBSROLL", list);
  graphics = 0;
  real_page_length = 0;
  debug_on();  // a long listing: no inactivity clock
  bool requested = false;
  tm.link().set_watcher([&](const std::string& received) {
    if (received.ends_with("End Of List.  Press any key...")) tm.link().send(" ");
    if (c.end_request && !requested && received.find("212-555") != std::string::npos) {
      tm.machine().request_break();
      requested = true;
    }
  });
  tm.link().send("212\r");
  const int code = testing_support::exit_code_of([] { areacode_search(); });
  if (fp) std::fclose(fp);  // the program's end would close it
  EXPECT_EQ(code, c.exit_code) << tm.row_text(0) << "|" << tm.row_text(1);
  const std::string sent = tm.link().output();
  EXPECT_EQ(sent.find("More:"), std::string::npos);
  EXPECT_EQ(sent.find("End Of List.") != std::string::npos, c.to_the_end);
  EXPECT_LT(testing_support::count_of(sent, "212-555"), 100);
}

INSTANTIATE_TEST_SUITE_P(AreaCodeSearch, LongListing,
                         ::testing::Values(LongListingCase{"PageLengthZeroPast65535Lines",
                                                           "212\r\n", 70000, false, -1, true},
                                           LongListingCase{"AnEndRequestStopsTheScan",
                                                           "212-555-0100   Newark, NJ\r\n", 5000,
                                                           true, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
