// The hooks on INT 8, 10h, 21h and 23h: installed at open, removed at close.
// The video and DOS hooks keep every scroll inside the window above the two
// sysop status rows; the break hook turns Ctrl-C into the end of the session.
#include "doorlib/internal.h"

uint8_t window_bottom = 22;

namespace {

pc::InterruptHandler saved_int8;
pc::InterruptHandler saved_int10;
pc::InterruptHandler saved_int21;
pc::InterruptHandler saved_int23;

constexpr uint8_t kBackspace = 0x08, kLineFeed = 0x0A, kCarriageReturn = 0x0D;
constexpr int kLastScreenRow = 24;

pc::Registers bios_cursor() {
  pc::Registers regs;
  regs.ax = 0x0300;
  pc::int86(0x10, regs);
  return regs;
}

int bios_cursor_row() {
  return bios_cursor().dh();
}

// One line up over rows 0 to window_bottom, blanks in light grey.
void scroll_window() {
  pc::Registers regs;
  regs.ax = 0x0601;
  regs.bx = 0x0700;
  regs.cx = 0x0000;
  regs.dx = static_cast<uint16_t>((window_bottom << 8) | 79);
  pc::int86(0x10, regs);
}

// A line feed at or below the window's last row scrolls the window instead.
bool line_feed_scrolls_window() {
  if (bios_cursor_row() < window_bottom) return false;
  scroll_window();
  return true;
}

// Whether the teletype prints this character (rather than acting on it).
bool teletype_prints(uint8_t ch) {
  return ch != kBell && ch != kBackspace && ch != kLineFeed && ch != kCarriageReturn;
}

// A character the teletype prints in the last column of the window's last
// row would wrap the cursor onto the row below the window, a status row,
// where the next character would land. The character is printed, then the
// window scrolls and the cursor goes to the start of its last row, as a line
// feed there would do.
bool teletype_wraps_out_of_window(const pc::Registers& regs) {
  if (window_bottom >= kLastScreenRow || !teletype_prints(regs.al())) return false;
  const pc::Registers at = bios_cursor();
  return at.dh() == window_bottom && at.dl() == kLastColumn;
}

void cursor_to_start_of_last_window_row() {
  pc::Registers regs;
  regs.ax = 0x0200;
  regs.dx = static_cast<uint16_t>(window_bottom << 8);
  pc::int86(0x10, regs);
}

}  // namespace

pc::InterruptHandler get_vector(int number) {
  return pc::getvect(static_cast<uint8_t>(number));
}

void set_vector(int number, pc::InterruptHandler handler) {
  pc::setvect(static_cast<uint8_t>(number), std::move(handler));
}

void video_hook(pc::Registers& regs) {
  switch (regs.ah()) {
    case 0x0E:
      if (regs.al() == kLineFeed && line_feed_scrolls_window()) {
        regs.carry = false;
        return;
      }
      if (teletype_wraps_out_of_window(regs)) {
        saved_int10(regs);
        scroll_window();
        cursor_to_start_of_last_window_row();
        return;
      }
      break;
    case 0x06:
      if (regs.dh() >= window_bottom) regs.set_dh(window_bottom);
      break;
    case 0x09:
      local_attr = regs.bl();
      break;
    case 0x02:
      if (regs.dh() > window_bottom) {
        scroll_window();
        regs.set_dh(window_bottom);
      }
      break;
    default:
      break;
  }
  saved_int10(regs);
}

void dos_hook(pc::Registers& regs) {
  switch (regs.ah()) {
    case 0x02:
      if (regs.dl() == kLineFeed && line_feed_scrolls_window()) {
        regs.carry = false;
        return;
      }
      break;
    case 0x40:
      if (regs.bx == 1 || regs.bx == 2) {
        // One character at a time, so that each line feed meets the rule above.
        const auto* bytes = static_cast<const uint8_t*>(regs.ptr);
        for (uint16_t i = 0; i < regs.cx; ++i) {
          pc::Registers out;
          out.ax = 0x0200;
          out.set_dl(bytes[i]);
          pc::int86(0x21, out);
        }
        regs.ax = regs.cx;
        regs.carry = false;
        return;
      }
      break;
    default:
      break;
  }
  saved_int21(regs);
}

void break_handler(pc::Registers&) {
  DUMP_USER = 1;
}

void install_hooks() {
  saved_int8 = get_vector(0x08);
  set_vector(0x08, timer_isr);
  saved_int10 = get_vector(0x10);
  set_vector(0x10, video_hook);
  saved_int21 = get_vector(0x21);
  set_vector(0x21, dos_hook);
  saved_int23 = get_vector(0x23);
  set_vector(0x23, break_handler);
}

void restore_hooks() {
  pc::disable();
  set_vector(0x08, saved_int8);
  pc::enable();
  set_vector(0x10, saved_int10);
  set_vector(0x21, saved_int21);
  set_vector(0x23, saved_int23);
}

void chain_timer(pc::Registers& regs) {
  saved_int8(regs);
}
