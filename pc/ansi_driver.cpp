/*
 * Turns DOS display output into BIOS video calls. put runs a three-state machine (text, escape,
 * control sequence): text handles control characters and printable bytes, and a sequence's final
 * byte hands the gathered parameters to sequence. Every write, cursor move and clear goes through
 * video_ as an INT 10h register block, while the cursor is read straight from screen_. SGR colour
 * state is folded into attribute_, which every character write and the screen clear use.
 */
#include "pc/ansi_driver.h"

#include <algorithm>

#include "host/console/screen.h"
#include "host/system/cp437.h"

namespace pc {

namespace {
using host::kEsc;
// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC's (black, blue, green, cyan, red, magenta, brown, grey).
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

void AnsiDriver::put(uint8_t ch) {
  switch (state_) {
    case State::kText:
      text(ch);
      return;
    case State::kEscape:
      if (ch == '[') {
        state_ = State::kSequence;
        params_.fill(0);
        param_count_ = 0;
        param_started_ = false;
      } else if (ch < 0x20 || ch > 0x2F) {
        state_ = State::kText;  // an unknown escape is swallowed, intermediates and all
      }
      return;
    case State::kSequence:
      if (ch >= '0' && ch <= '9') {
        // Digits past the eighth parameter are dropped, and each value saturates at 9999, so
        // "123456" gives 9999 instead of overflowing.
        if (param_count_ < kMaxParams) {
          params_[static_cast<size_t>(param_count_)] =
              std::min(params_[static_cast<size_t>(param_count_)] * 10 + (ch - '0'), 9999);
        }
        param_started_ = true;
      } else if (ch == ';') {
        if (param_count_ < kMaxParams) ++param_count_;
        param_started_ = false;
      } else if (ch >= 0x40 && ch <= 0x7E) {
        // A last parameter counts only if a digit started it: in "ESC[5;H" the count stays 1, so
        // the column takes its default.
        if (param_started_ && param_count_ < kMaxParams) ++param_count_;
        state_ = State::kText;
        sequence(ch);
      } else if (ch < 0x20 || ch > 0x7E) {
        state_ = State::kText;  // a broken sequence ends; the byte is dropped
      }
      return;
  }
}

void AnsiDriver::text(uint8_t ch) {
  switch (ch) {
    case kEsc:
      state_ = State::kEscape;
      return;
    case 0x07:
    case 0x08:
    case 0x0A:
    case 0x0D:
      bios_teletype(ch);
      return;
    case 0x09: {  // DOS expands a tab to the next multiple of eight columns
      const int col = bios_cursor().second;
      // Column 3 gives 5 spaces, reaching column 8; column 8 gives a full 8. Each space goes
      // through printable, so a tab can wrap the line.
      const int spaces = 8 - col % 8;
      for (int i = 0; i < spaces; ++i) printable(' ');
      return;
    }
    default:
      printable(ch);
      return;
  }
}

// A character in the driver's attribute; at the right edge the line wraps
// with CR LF through the teletype, so the line feed meets any scroll rule.
void AnsiDriver::printable(uint8_t ch) {
  bios_write(ch, 1);
  const auto [row, col] = bios_cursor();
  if (col + 1 < host::kScreenCols) {
    bios_set_cursor(row, col + 1);
  } else {
    bios_teletype(0x0D);
    bios_teletype(0x0A);
  }
}

// A missing parameter and an explicit 0 both mean the default, so ESC[0A moves up one row like
// ESC[A.
int AnsiDriver::param(int index, int fallback) const {
  if (index >= param_count_) return fallback;
  const int value = params_[static_cast<size_t>(index)];
  return value == 0 ? fallback : value;
}

void AnsiDriver::sequence(uint8_t final_byte) {
  const auto [row, col] = bios_cursor();
  switch (final_byte) {
    case 'H':
    case 'f':
      // Sequence coordinates are 1-based; they are clamped to the screen, then made 0-based for
      // the BIOS.
      bios_set_cursor(std::clamp(param(0, 1), 1, host::kScreenRows) - 1,
                      std::clamp(param(1, 1), 1, host::kScreenCols) - 1);
      return;
    case 'A':
      bios_set_cursor(std::max(row - param(0, 1), 0), col);
      return;
    case 'B':
      bios_set_cursor(std::min(row + param(0, 1), host::kScreenRows - 1), col);
      return;
    case 'C':
      bios_set_cursor(row, std::min(col + param(0, 1), host::kScreenCols - 1));
      return;
    case 'D':
      bios_set_cursor(row, std::max(col - param(0, 1), 0));
      return;
    case 'J':
      // Only ESC[2J acts. It uses function 06h with AL 0 to blank the window from CX (top left) to
      // DX (bottom right), filled with the current attribute.
      if (param_count_ > 0 && params_[0] == 2) {
        Registers regs;
        regs.ax = 0x0600;
        regs.set_bh(attribute_);
        regs.cx = 0x0000;
        regs.dx = static_cast<uint16_t>(((host::kScreenRows - 1) << 8) | (host::kScreenCols - 1));
        video_(regs);
        bios_set_cursor(0, 0);
      }
      return;
    case 'K':
      // Spaces from the cursor to the line end; function 09h leaves the cursor where it is.
      bios_write(' ', host::kScreenCols - col);
      return;
    case 'm':
      select_graphic_rendition();
      return;
    case 's':
      saved_row_ = row;
      saved_col_ = col;
      return;
    case 'u':
      bios_set_cursor(saved_row_, saved_col_);
      return;
    default:
      return;  // unknown sequences are swallowed
  }
}

void AnsiDriver::select_graphic_rendition() {
  // A bare "ESC[m" is taken as one 0 parameter: a full reset.
  const int count = std::max(param_count_, 1);
  for (int i = 0; i < count; ++i) {
    const int p = i < param_count_ ? params_[static_cast<size_t>(i)] : 0;
    if (p == 0) {
      foreground_ = 7;
      background_ = 0;
      bold_ = blink_ = reverse_ = false;
    } else if (p == 1) {
      bold_ = true;
    } else if (p == 5) {
      blink_ = true;
    } else if (p == 7) {
      reverse_ = true;
    } else if (p >= 30 && p <= 37) {
      foreground_ = kAnsiToPc[p - 30];
    } else if (p >= 40 && p <= 47) {
      background_ = kAnsiToPc[p - 40];
    }
  }
  compose_attribute();
}

void AnsiDriver::compose_attribute() {
  // Reverse swaps the colours before bold (08h) and blink (80h) are added. Red foreground with
  // bold gives 0Ch; reversed, it gives 48h.
  const int fg = reverse_ ? background_ : foreground_;
  const int bg = reverse_ ? foreground_ : background_;
  attribute_ = static_cast<uint8_t>((bg << 4) | fg | (bold_ ? 0x08 : 0) | (blink_ ? 0x80 : 0));
}

void AnsiDriver::bios_teletype(uint8_t ch) {
  Registers regs;
  regs.ax = static_cast<uint16_t>(0x0E00 | ch);
  video_(regs);
}

void AnsiDriver::bios_write(uint8_t ch, int count) {
  Registers regs;
  // Function 09h writes AL CX times in attribute BL without moving the cursor, so printable
  // advances it itself.
  regs.ax = static_cast<uint16_t>(0x0900 | ch);
  regs.bx = attribute_;
  regs.cx = static_cast<uint16_t>(count);
  video_(regs);
}

void AnsiDriver::bios_set_cursor(int row, int col) {
  Registers regs;
  regs.ax = 0x0200;
  // DH holds the row and DL the column.
  regs.dx = static_cast<uint16_t>((row << 8) | col);
  video_(regs);
}

std::pair<int, int> AnsiDriver::bios_cursor() {
  return {screen_.cursor_row, screen_.cursor_col};
}

}  // namespace pc
