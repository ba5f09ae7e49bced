// The start-up: the library's switches, the configuration line, the session,
// the banner, the main menu and the end.
#include <cstdio>

#include "app/nodeseek.h"
#include "doorlib/door.h"
#include "pc/dos_stdio.h"
#include "pc/pc.h"

char progname[21] = "NODE SEEK 2.0\xE1";
char bbs_list[12] = "BBSROLL.";
char doc_filename[9] = "inst.doc";
char check_areacode[41];
int16_t real_page_length;
FILE* fp;
FILE* cfg_p;

namespace {

constexpr int kNormalEnd = 0;
constexpr int kNoConfiguration = 2;
// The configuration line is read with a limit of 40 bytes: at most 39
// characters, its line end included, reach check_areacode.
constexpr int kConfigurationLimit = 40;

char* argument(int argc, char** argv, int index) {
  return index < argc ? argv[index] : nullptr;
}

}  // namespace

void end_session() {
  close_door();
  pc::exit_program(1);
}

int nodeseek_main(int argc, char** argv) {
  FORCEOFFHOOK = 1;
  USERSFILE = 0;
  char* path = argument(argc, argv, 1);
  std::printf("command paramameter %s\n", path ? path : "(null)");
  std::fflush(stdout);
  cfg_p = pc::dos_fopen("nodeseek.cfg", "rt");
  if (!cfg_p) {
    std::printf("CONFIURATION FILE NOT FOUND!");
    std::fflush(stdout);
    return kNoConfiguration;
  }
  if (!std::fgets(check_areacode, kConfigurationLimit, cfg_p)) check_areacode[0] = '\0';

  open_door(path, argument(argc, argv, 2), nullptr);
  clr_screen();
  real_page_length = page_length;
  page_length = 0;
  show_banner();
  color(10);
  force_enter();
  if (DUMP_USER == 1) end_session();
  menu();
  color(12);
  newline();
  close_door();
  return kNormalEnd;
}
