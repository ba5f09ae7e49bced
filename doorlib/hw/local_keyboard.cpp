// The sysop's keyboard through the BIOS.
#include "doorlib/internal.h"

uint16_t last_key;
uint16_t scan_code;
int16_t local_extended;

// 0 no key, 1 an ordinary key, 2 an extended key (read as Enter, with its scan
// code in the high byte of scan_code).
int keystat() {
  scan_code = 0;
  local_extended = 0;
  pc::Registers regs;
  regs.ax = 0x0100;
  pc::int86(0x16, regs);
  if (regs.zero) {
    last_key = 0;
    return 0;
  }
  regs.ax = 0x0000;
  pc::int86(0x16, regs);
  int result = 1;
  if (regs.al() != 0) {
    last_key = regs.al();
  } else {
    scan_code = static_cast<uint16_t>(regs.ah() << 8);
    local_extended = 1;
    last_key = 0x0D;
    result = 2;
  }
  reset_idle();
  return result;
}

int get_last_key() {
  return last_key;
}
