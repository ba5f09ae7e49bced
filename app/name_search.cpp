// Menu command N: the boards whose name begins with three characters, or has
// them as its fifth to seventh; typed key by key, matched case-sensitively.
#include <cstdio>
#include <cstring>

#include "app/listing.h"
#include "app/nodeseek.h"
#include "doorlib/door.h"

namespace {

constexpr int kBell = 7, kBackspace = 8;
constexpr int kNameColumn = 38, kFifthNameColumn = 42;

char search[4];

void help() {
  color(12);
  for (const char* line :
       {"String search.  NOTE: This search is case sensative!",
        "                If you do not find what you are looking for try different",
        "                Variations of capital/small letters ie: Try \"Har\"",
        "                when looking for Harbor Lantern."}) {
    s_puts(line);
    newline();
  }
}

bool name_matches(const char* line) {
  if (line[0] < '0' || line[0] > '9') return false;
  return std::strncmp(line + kNameColumn, search, 3) == 0 ||
         std::strncmp(line + kFifthNameColumn, search, 3) == 0;
}

// ZERO, ONE, TWO: three printable keys; a backspace goes back a position
// (never below the first), every other control key rings the bell.
void read_three_keys() {
  int position = 0;
  while (position < 3) {
    const int key = wait_keypress();
    if (DUMP_USER == 1) end_session();
    if (key == kBackspace && position > 0) {
      back_space(1);
      --position;
      continue;
    }
    if (key < 32 || key > 127) {
      s_putc(kBell);
      continue;
    }
    search[position++] = static_cast<char>(key);
    s_putc(key);
  }
}

}  // namespace

void name_string_search() {
  cmdline[0] = '\0';
  clr_screen();
  help();
  color(14);
  s_puts("Enter a THREE letter search String or 'RRR' to Return: ");
  std::memset(search, 0, sizeof search);
  color(10);
  read_three_keys();
  newline();
  if (std::strcmp(search, "RRR") == 0 || std::strcmp(search, "rrr") == 0) {
    newline();
    color(14);
    return;
  }
  if (!open_bbs_list()) {
    std::printf("cannot open BBSROLL Notify Sysop!");
    std::fflush(stdout);
    end_session();
  }
  clr_screen();
  color(10);
  s_putstd(kScanning);
  newline();
  run_listing(Listing{name_matches, 2, false, kMorePromptBlank, 15});
}
