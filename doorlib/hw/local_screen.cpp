// The sysop's screen: characters at the cursor in the library's attribute,
// control text through DOS for the console's ANSI driver, the cursor, and the
// scroll window that keeps the two status rows in place.
#include "doorlib/internal.h"

uint8_t local_attr;

namespace {

constexpr int kLastWindowRow = 22;

pc::Registers bios_video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.cx = cx;
  regs.dx = dx;
  pc::int86(0x10, regs);
  return regs;
}

void bios_set_cursor(int row, int col) {
  bios_video(0x0200, 0, 0, static_cast<uint16_t>((row << 8) | col));
}

void dos_display(uint8_t ch) {
  pc::Registers regs;
  regs.ax = 0x0200;
  regs.set_dl(ch);
  pc::int86(0x21, regs);
}

// One column on; past the last column the line wraps with CR LF through
// DOS, so that the wrap obeys the scroll window.
void advance_cursor() {
  const pc::Registers at = bios_video(0x0300);
  const int col = at.dl() + 1;
  if (col <= kLastColumn) {
    bios_set_cursor(at.dh(), col);
  } else {
    dos_display('\r');
    dos_display('\n');
  }
}

}  // namespace

// Printable bytes become cells in local_attr; control codes and bytes above
// 0x7F go to the teletype, which keeps the colour the cell already has.
void local_putc(int ch) {
  const auto byte = static_cast<uint8_t>(ch);
  if (byte >= 0x20 && byte <= 0x7F) {
    bios_video(static_cast<uint16_t>(0x0900 | byte), local_attr, 1);
    advance_cursor();
  } else {
    bios_video(static_cast<uint16_t>(0x0E00 | byte));
  }
}

void local_puts(const char* text) {
  for (const char* p = text; *p; ++p) local_putc(static_cast<uint8_t>(*p));
}

// A message for the sysop outside the caller's session; a node without a
// console logs it on standard error too.
void local_message(const char* text) {
  local_puts(text);
  pc::sysop_message(text);
}

void local_dos_puts(const char* text) {
  for (const char* p = text; *p; ++p) dos_display(static_cast<uint8_t>(*p));
}

void set_r_c(int row, int col) {
  bios_set_cursor(row - 1, col - 1);
}

int cursor_row() {
  return bios_video(0x0300).dh() + 1;
}

int cursor_col() {
  return bios_video(0x0300).dl() + 1;
}

void set_local_attr(int attr) {
  local_attr = static_cast<uint8_t>(attr);
}

int get_local_attr() {
  return local_attr;
}

int clear_screen() {
  open_full_screen();
  bios_set_cursor(0, 0);
  bios_video(0x0600, 0x0700, 0x0000, 0x184F);
  status_refresh = 1;
  return 1;
}

void open_full_screen() {
  {
    InterruptsOff off;
    window_bottom = 24;
  }
  bios_set_cursor(kLastWindowRow, 0);
}

// Closes the window above the cursor's row, or above row 23 when the cursor
// stands on a status row.
void protect_status_rows() {
  const pc::Registers at = bios_video(0x0300);
  int row = at.dh();
  if (row > kLastWindowRow) {
    row = kLastWindowRow;
    bios_set_cursor(row, at.dl());
  }
  InterruptsOff off;
  window_bottom = static_cast<uint8_t>(row);
}
