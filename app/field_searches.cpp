// Menu commands C and S: the boards that carry a code character, and the
// boards of a state.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/listing.h"
#include "app/nodeseek.h"
#include "doorlib/door.h"

namespace {

// Zero-based columns of a line as read: the codes field is six characters, 69 to 74, all of which
// fit in the 80-byte buffer.
constexpr int kFirstCodeColumn = 69, kLastCodeColumn = 74;
// The pair test also reads column + 1, so the last place it reads is 36.
constexpr int kFirstStateColumn = 22, kLastStateColumn = 35;

void code_chart() {
  color(12);
  s_putstd("                CODE Chart");
  newline();
  color(10);
  s_putstd(("            " + std::string(19, '\xC4')).c_str());
  newline();
  s_putstd("  TYPE                   Code   \xB3  TYPE                   Code");
  newline();
  // Two runs of 31 and 30 line characters with a single joint between them.
  s_putstd((" " + std::string(31, '\xC4') + "\xC1" + std::string(30, '\xC4')).c_str());
  newline();
  for (const char* row : {"  1200 Baud               2     \xB3   Not 24 Hrs or Unknown  ?",
                          "  2400 Baud               4     \xB3   24 Hours of Operation  *",
                          "  9600/V.32 or Unknown    9     \xB3   Pc-Persuitable         @",
                          "  USRobotics 9600 HST     U     \xB3   Pay BBS                $",
                          "  Hayes V 9600 Baud       V     \xB3   Return to Main Menu    R"}) {
    s_putstd(row);
    newline();
  }
  newline();
}

// The wrong-entry message, then a key, then the input screen again.
void wrong_entry(const char* entry, const char* complaint) {
  newline();
  color(12);
  s_putv("(", entry, complaint, nullptr);
  color(10);
  cmdline[0] = '\0';
  newline();
  s_putv("press any key..", nullptr);
  wait_keypress();
}

bool code_in_codes_field(const char* line) {
  for (int column = kFirstCodeColumn; column <= kLastCodeColumn; ++column) {
    // Any of the six code columns may hold the character, so a line with "2*" in its codes matches
    // both 2 and *.
    if (line[column] == par[0]) return true;
  }
  return false;
}

// The state's two letters anywhere from column 22 to 35; listed once.
bool state_in_place_field(const char* line) {
  for (int column = kFirstStateColumn; column <= kLastStateColumn; ++column) {
    // Returning at the first hit means a line is matched, and so listed, once even if the two
    // letters appear twice in the field.
    if (line[column] == par[0] && line[column + 1] == par[1]) return true;
  }
  return false;
}

void cannot_open() {
  // Written with printf rather than through the door output; end_session does not return, so the
  // caller never reads from a list that is not open.
  std::printf("cannot open BBSROLL");
  std::fflush(stdout);
  end_session();
}

}  // namespace

void code_field_search() {
  for (;;) {  // INPUTLOOP
    cmdline[0] = '\0';
    clr_screen();
    code_chart();
    color(10);
    s_puts("Please Enter Modem Type-Code to search for: ");
    color(14);
    get_cmdline();
    if (DUMP_USER == 1) end_session();
    const std::string entry = cmdline;
    if (entry.size() != 1) {
      wrong_entry(entry.c_str(), ") is not a valid Modem Type! Please try again");
      continue;
    }
    // A single separator passes the length test but leaves get_nextpar with no word, so it is
    // rejected here.
    if (!get_nextpar()) {  // a lone separator: nothing to search for
      wrong_entry(entry.c_str(), ") is not a valid Modem Type! Please try again");
      continue;
    }
    break;
  }
  // R on the chart means back to the menu; it is tested on par, after the loop has accepted the
  // entry.
  if (par[0] == 'R') return;
  clr_screen();
  color(14);
  s_putstd("Please wait...");
  if (!open_bbs_list()) cannot_open();
  clr_screen();
  color(10);
  s_putstd(kScanning);
  newline();
  // Three header rows because of the rule above them; the answer to More is typed in colour 15.
  run_listing(Listing{code_in_codes_field, 3, true, kMorePromptBlank, 15});
}

void state_search() {
  for (;;) {  // INPUTLOOP
    cmdline[0] = '\0';
    clr_screen();
    color(10);
    s_puts("Please Enter Two Letter State Code: ");
    color(14);
    get_cmdline();
    if (DUMP_USER == 1) end_session();
    const std::string entry = cmdline;
    if (entry.size() != 2) {
      wrong_entry(entry.c_str(), ") is not a valid state code! Please try again");
      continue;
    }
    clr_screen();
    color(14);
    s_putstd("Please wait...");
    // get_nextpar puts the two letters into par for state_in_place_field; an entry made only of
    // separators yields no word.
    if (get_nextpar()) break;
    // Separators only: no state to look for.
    wrong_entry(entry.c_str(), ") is not a valid state code! Please try again");
  }
  if (!open_bbs_list()) cannot_open();
  color(10);
  s_putstd(kScanning);
  newline();
  // Two header rows, no rule above them.
  run_listing(Listing{state_in_place_field, 2, false, kMorePromptBlank, 15});
}
