// Menu command A: the boards of one telephone area code, checked against the
// area codes of the U.S. and Canada unless the configuration turns that off.
#include <cstring>

#include "app/listing.h"
#include "app/nodeseek.h"
#include "doorlib/door.h"

namespace {

// The three-character codes that in_table scans in order; area_code_count reports how many there
// are, so adding or removing a code needs no other change.
constexpr const char* kAreaCodes[] = {
    "201", "202", "203", "204", "205", "206", "207", "208", "209", "212", "213", "214", "215",
    "216", "217", "218", "219", "301", "302", "303", "304", "305", "306", "307", "308", "309",
    "312", "313", "314", "315", "316", "317", "318", "319", "401", "402", "403", "404", "405",
    "406", "407", "408", "409", "412", "413", "414", "415", "416", "417", "418", "419", "499",
    "501", "502", "503", "504", "505", "506", "507", "508", "509", "512", "513", "514", "515",
    "516", "517", "518", "519", "601", "602", "603", "604", "605", "606", "607", "608", "609",
    "612", "613", "614", "615", "616", "617", "618", "619", "701", "702", "703", "704", "705",
    "707", "708", "709", "712", "713", "714", "715", "716", "717", "718", "719", "801", "802",
    "803", "804", "805", "806", "807", "808", "809", "812", "813", "814", "815", "816", "817",
    "818", "819", "901", "902", "903", "904", "906", "907", "908", "912", "913", "914", "915",
    "916", "918", "919"};

bool in_table(const char* code) {
  for (const char* known : kAreaCodes) {
    // Only the first three characters are compared, so a longer string matches on its prefix, and
    // a shorter one fails at its terminator.
    if (std::strncmp(code, known, 3) == 0) return true;
  }
  return false;
}

// An entry of blanks and semicolons only has no word to search for.
bool has_word(const char* entry) {
  // strspn counts the leading blanks and semicolons: for " ;5" it gives 2, less than the length 3,
  // so true; for "; ;" it gives 3, equal to the length, so false.
  return std::strspn(entry, " ;") < std::strlen(entry);
}

bool phone_in_area(const char* line) {
  // par holds the word get_nextpar took from cmdline; a line matches when its first three
  // characters, the phone field's start, equal it.
  return line[0] == par[0] && line[1] == par[1] && line[2] == par[2];
}

void prompt() {
  color(14);
  s_puts("Please Enter Three Digit Area Code or (");
  color(4);
  s_puts("000");
  color(14);
  s_puts(") to return to Main Menu: ");
  color(10);
}

void not_an_area_code() {
  newline();
  color(12);
  s_putv(cmdline, nullptr);
  s_putstd(" is not an area-code in the U.S or Canada");
  newline();
}

}  // namespace

int area_code_count() {
  return static_cast<int>(std::size(kAreaCodes));
}
bool is_area_code(const char* code) {
  return in_table(code);
}

void areacode_search() {
  for (;;) {  // INPUTLOOP
    cmdline[0] = '\0';
    prompt();
    get_cmdline();
    if (DUMP_USER == 1) end_session();
    // Only exactly three characters go on; the table check comes after this.
    if (std::strlen(cmdline) != 3) {
      newline();
      color(12);
      s_putv("(", cmdline, ") is not a valid area code! Please try again", nullptr);
      cmdline[0] = '\0';
      newline();
      continue;
    }
    clr_screen();
    color(14);
    s_putstd("Please wait...");
    // A configuration line starting with 'D' skips the table, accepting any three characters that
    // are not all separators.
    if ((check_areacode[0] == 'D' && has_word(cmdline)) || in_table(cmdline)) break;
    // "000" is not in the table, so with the check on it falls through to here and returns to the
    // menu.
    if (std::strcmp(cmdline, "000") == 0) return;
    not_an_area_code();
  }
  // DOIT
  s_putv("Scanning for Area-Code (", cmdline, ") ", nullptr);
  // Copies the entry's first word into par for phone_in_area.
  get_nextpar();
  if (!open_bbs_list()) {
    s_putv("cannot open BBSROLL..NOTIFY SYSOP!!", nullptr);
    end_session();
  }
  color(10);
  s_putstd("in \"BBS ROLL BBS List\"....");
  newline();
  // Two header rows, no rule above them; answer colour 10 means the More prompt never changes
  // colour.
  run_listing(Listing{phone_in_area, 2, false, kMorePrompt, 10});
}
