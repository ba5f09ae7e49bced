/*
 * Emulates the BIOS video service (INT 10h) over a host screen of character cells. service
 * dispatches on AH to fn_ wrappers that unpack registers and call the plain operations, which edit
 * screen_ and its cursor. Every operation that edits the screen, except clear, ends by calling
 * changed(). teletype keeps the cursor moving and scrolls the whole screen when output passes the
 * last row.
 */
#include "pc/video.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pc {

using host::kScreenCols;
using host::kScreenRows;

// Any other AH returns with the registers untouched.
void Video::service(Registers& regs) {
  switch (regs.ah()) {
    case 0x02:
      return fn_set_cursor(regs);
    case 0x03:
      return fn_read_cursor(regs);
    case 0x06:
      return fn_scroll_up(regs);
    case 0x08:
      return fn_read_char_attr(regs);
    case 0x09:
      return fn_write_char_attr(regs);
    case 0x0E:
      return fn_teletype(regs);
    case 0x0F:
      return fn_video_state(regs);
    default:
      return;
  }
}

void Video::clear() {
  for (auto& cell : screen_.cells) cell = host::Cell{};
  screen_.cursor_row = screen_.cursor_col = 0;
}

void Video::set_cursor(int row, int col) {
  // Out-of-range coordinates are clamped, not rejected: a row past the last lands on the last row.
  screen_.cursor_row = std::clamp(row, 0, kScreenRows - 1);
  screen_.cursor_col = std::clamp(col, 0, kScreenCols - 1);
  changed();
}

// AL lines (0 clears the window), BH blank attribute, CH/CL and DH/DL corners.
void Video::scroll_up(int lines, int top, int left, int bottom, int right, uint8_t blank_attr) {
  // Only bottom and right are clipped. An off-screen top or left then exceeds the clipped edge, so
  // the window is empty and nothing changes.
  bottom = std::min(bottom, kScreenRows - 1);
  right = std::min(right, kScreenCols - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // For a 5-row window, lines of 0 or 7 both become 5, so every row of the window is blanked.
  if (lines <= 0 || lines > height) lines = height;
  const host::Cell blank{' ', blank_attr};
  if (left == 0 && right == kScreenCols - 1) {
    // Whole rows lie one after the other: one move and one fill.
    host::Cell* first = &screen_.at(top, 0);
    const size_t kept = static_cast<size_t>((height - lines) * kScreenCols);
    std::memmove(first, first + lines * kScreenCols, kept * sizeof(host::Cell));
    std::fill(first + kept, first + static_cast<size_t>(height * kScreenCols), blank);
  } else {
    for (int row = top; row <= bottom; ++row) {
      for (int col = left; col <= right; ++col) {
        // Rows are copied top-down, so each source row lies below its target and is still
        // unchanged when it is read.
        const int from = row + lines;
        screen_.at(row, col) = from <= bottom ? screen_.at(from, col) : blank;
      }
    }
  }
  changed();
}

void Video::write_char_attr(uint8_t ch, uint8_t attr, int count) {
  // Cells are written one after another from the cursor, wrapping onto later rows and stopping at
  // the screen's end. The cursor does not move, and a count of 0 writes nothing.
  int pos = screen_.cursor_row * kScreenCols + screen_.cursor_col;
  for (int i = 0; i < count && pos < kScreenRows * kScreenCols; ++i, ++pos) {
    screen_.cells[static_cast<size_t>(pos)] = host::Cell{ch, attr};
  }
  changed();
}

// Teletype: BEL, BS, CR and LF act; everything else is written in the
// attribute the cell already has. At the last row the whole screen scrolls.
void Video::teletype(uint8_t ch) {
  int row = screen_.cursor_row;
  int col = screen_.cursor_col;
  switch (ch) {
    case 0x07:
      if (beep_) beep_();
      return;
    case 0x08:
      if (col > 0) --col;
      break;
    case 0x0D:
      col = 0;
      break;
    case 0x0A:
      ++row;
      break;
    default:
      screen_.at(row, col).ch = ch;
      if (++col >= kScreenCols) {
        col = 0;
        ++row;
      }
      break;
  }
  if (row >= kScreenRows) {
    // The new blank row takes the attribute of the last row's cell in the cursor's column.
    const uint8_t attr = screen_.at(kScreenRows - 1, std::min(col, kScreenCols - 1)).attr;
    scroll_up(1, 0, 0, kScreenRows - 1, kScreenCols - 1, attr);
    row = kScreenRows - 1;
  }
  set_cursor(row, col);
}

void Video::fn_set_cursor(Registers& regs) {
  set_cursor(regs.dh(), regs.dl());
}

void Video::fn_read_cursor(Registers& regs) {
  regs.set_dh(static_cast<uint8_t>(screen_.cursor_row));
  regs.set_dl(static_cast<uint8_t>(screen_.cursor_col));
  regs.cx = 0x0607;  // underline cursor shape
}

void Video::fn_scroll_up(Registers& regs) {
  scroll_up(regs.al(), regs.ch(), regs.cl(), regs.dh(), regs.dl(), regs.bh());
}

void Video::fn_read_char_attr(Registers& regs) {
  const host::Cell& cell = screen_.at(screen_.cursor_row, screen_.cursor_col);
  regs.set_al(cell.ch);
  regs.set_ah(cell.attr);
}

void Video::fn_write_char_attr(Registers& regs) {
  write_char_attr(regs.al(), regs.bl(), regs.cx);
}

void Video::fn_teletype(Registers& regs) {
  teletype(regs.al());
}

// Mode 3, 80 columns, page 0.
void Video::fn_video_state(Registers& regs) {
  // AH returns the column count and AL the mode.
  regs.ax = static_cast<uint16_t>((kScreenCols << 8) | 0x03);
  regs.set_bh(0);
}

}  // namespace pc
