// Output to both sides: the caller's copy through the transmit queue, the
// local copy on the sysop's screen. Plain text goes locally cell by cell in
// local_attr; control text (ANSI sequences) through the DOS console.
#include <cstdarg>
#include <cstdio>

#include "doorlib/door.h"

int16_t linenum;

namespace {

constexpr int kColours = 18;
constexpr int kDefaultColour = 7;

constexpr const char* kColourTable[kColours] = {
    "\x1b[0m",       "\x1b[34;40;40m", "\x1b[0;32;40m", "\x1b[0;36;40m", "\x1b[0;31;40m",
    "\x1b[0;35;40m", "\x1b[0;33;40m",  "\x1b[0;37;40m", "\x1b[1;30;40m", "\x1b[1;34;40m",
    "\x1b[1;32;40m", "\x1b[1;36;40m",  "\x1b[1;31;40m", "\x1b[1;35;40m", "\x1b[1;33;40m",
    "\x1b[1;37;40m", "\x1b[0;30;47m",  "\x1b[0;31;47m"};

char cursor_buffer[12];

}  // namespace

const char* color_sequence(int number) {
  return number >= 0 && number < kColours ? kColourTable[number] : kColourTable[kDefaultColour];
}

void transmit_data(const char* text) {
  if (!carrier_lost) queue_string(text);
}

void s_putsn(const char* text) {
  if (display != 1) return;
  for (const char* p = text; *p; ++p) local_putc(static_cast<uint8_t>(*p));
}

void s_puts(const char* text) {
  if (display == 1) s_putsn(text);
  transmit_data(text);
}

void s_putv(const char* first, ...) {
  va_list pieces;
  va_start(pieces, first);
  for (const char* piece = first; piece; piece = va_arg(pieces, const char*)) s_puts(piece);
  va_end(pieces);
}

void s_putstd(const char* text) {
  if (display == 1) local_dos_puts(text);
  transmit_data(text);
}

void s_putc(int ch) {
  if (display == 1) local_putc(ch);
  queue_char(ch);
}

void newline() {
  s_puts("\r\n");
  ++linenum;
}

void back_space(int count) {
  for (int i = 0; i < count; ++i) s_puts("\b \b");
}

void clear_eol() {
  if (graphics) s_putstd("\x1b[K");
}

void clear_row(int row) {
  if (!graphics) return;
  pos_cursor(row, 1);
  clear_eol();
}

void pos_cursor(int row, int col) {
  if (!graphics || row < 1 || row > 25 || col < 1 || col > 80) return;
  std::snprintf(cursor_buffer, sizeof cursor_buffer, "\x1b[%d;%dH", row, col);
  s_putstd(cursor_buffer);
}

// With graphics off every colour is light grey locally and nothing is sent.
void color(int number) {
  const int effective =
      (graphics == 1 && number >= 0 && number < kColours) ? number : kDefaultColour;
  set_local_attr(effective);
  if (graphics) s_putstd(kColourTable[effective]);
}

void clr_screen() {
  if (DUMP_USER) return;
  if (graphics) {
    s_putstd("\x1b[2J");
    return;
  }
  transmit_data("\x0C");
  if (display == 1) local_dos_puts("\x1b[2J");
}
