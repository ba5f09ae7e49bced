// The sysop's hot keys: the DOS shell, the end of the session, the local
// display, the status pages, and the switches the BBS reads back.
#include <cstring>

#include "doorlib/internal.h"

namespace {

constexpr int kF3 = 0x3D00, kF4 = 0x3E00, kF5 = 0x3F00, kF7 = 0x4100, kF8 = 0x4200, kF9 = 0x4300;
constexpr int kAltH = 0x2300, kAltN = 0x3100, kAltX = 0x2D00;

// A switch and its two characters in the PCBOARD.SYS image.
void toggle(int16_t& flag, int offset) {
  flag = flag ? 0 : 1;
  if (dropfile_buffer) std::memcpy(dropfile_buffer + offset, flag ? "-1" : " 0", 2);
}

void toggle_display() {
  toggle(display, 0);
  if (display == 0) {
    clear_screen();
    return;
  }
  set_r_c(1, 1);
  local_puts("<Screen Display On>");
  clear_status();
  refresh_status();
}

int saved_attr;

void leave_for_shell() {
  newline();
  {
    InterruptsOff off;
    timer_hold = 1;
  }
  open_full_screen();
  saved_attr = get_local_attr();
}

void back_from_shell() {
  set_local_attr(saved_attr);
  {
    InterruptsOff off;
    timer_hold = 0;
  }
  if (fifo_present) pc::outportb(com_base + uart::kFcr, kFifoOn);
  clear_status();
  refresh_status();
  newline();
}

void sysop_shell() {
  newline();
  s_puts("Sysop has exited to DOS, please standby ...");
  leave_for_shell();
  pc::dos_system(nullptr);
  back_from_shell();
  s_putv("Sysop has returned. Thanks for waiting, ", firstname, nullptr);
  s_putc('.');
  newline();
}

}  // namespace

// 1 when the key was a hot key and has been acted on.
int sysop_hot_key(int scan_word) {
  switch (scan_word) {
    case kF5:
      sysop_shell();
      return 1;
    case kF8:
      sysop_exit = 1;
      DUMP_USER = 1;
      return 1;
    case kF9:
      toggle_display();
      return 1;
    case kAltH:
      cycle_status();
      return 1;
    default:
      break;
  }
  // The BBS's switches exist only in PCBOARD.SYS.
  if (WILDCAT == 1 || GAP == 1 || DOOR32 == 1) return 0;
  switch (scan_word) {
    case kAltX:
      sysop_next_key('X');
      return 1;
    case kAltN:
      sysop_next_key('N');
      return 1;
    case kF3:
      toggle(printer, 2);
      refresh_status();
      return 1;
    case kF7:
      toggle(callalarm, 6);
      refresh_status();
      return 1;
    case kF4:
      toggle(pagebell, 4);
      refresh_status();
      return 1;
    default:
      return 0;
  }
}

int dos_shell(const char* command) {
  leave_for_shell();
  const int result = pc::dos_system(command);
  back_from_shell();
  return result;
}

void debug_on() {
  InterruptsOff off;
  timer_hold = 1;
}

void debug_off() {
  InterruptsOff off;
  timer_hold = 0;
}
