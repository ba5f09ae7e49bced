// The fixed caller's session that end-to-end tests replay: its data files
// (120 boards, 30 of them in area code 212; a one-line instructions file;
// the area-code check off; a DOOR.SYS for a remote caller) and its steps
// (banner, menu, a paged area-code listing, the whole list non-stop, the
// exit), each step's keys and what they bring.
#pragma once

#include <cstdio>
#include <string>

#include "tests/support/drop_files.h"

namespace e2e {

// 120 boards, 30 of them in area code 212, in the list's fixed columns.
inline std::string fixed_bbs_list() {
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

// Writes the session's files into `dir`.
inline void write_fixed_session_files(testing_support::Scratch& dir) {
  dir.write("DOOR.SYS", testing_support::DoorSys().text());
  dir.write("BBSROLL", fixed_bbs_list());
  dir.write("nodeseek.cfg", "D\r\n");
  dir.write("inst.doc", "How to use the door.\r\n");
}

struct FixedStep {
  const char* keys;
  const char* until;
};

// After "Press (Enter) to continue:".
inline constexpr FixedStep kFixedSession[] = {
    {"\r", "Command? "}, {"a\r", "to return to Main Menu: "},
    {"212\r", "More: "}, {"\r", "More: "},
    {"y\r", "More: "},   {"\r", "End Of List.  Press any key..."},
    {" ", "Command? "},  {"v ns\r", "Press any key to return to Menu."},
    {" ", "Command? "},  {"x\r", "Returning to system, Please wait...      \r\n"},
};

}  // namespace e2e
