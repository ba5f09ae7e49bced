// The sysop's status line: rows 24 and 25 of the local screen, which the
// caller never sees. Page 1 shows who is on, page 2 the hot keys, page 3
// the serial port.
#include <cstdio>
#include <cstring>
#include <string>

#include "doorlib/internal.h"

// Draws the sysop's two bottom rows of the local screen, picking the page by status_mode, then
// puts back the cursor, the local attribute and the console colour it found. The public functions
// call draw_status only when display is 1 and status_busy is 0, and clear status_busy afterwards.
// Modes 5 and 6 last for one draw only: draw_status turns 5 back into page 1, and clear_status
// restores the mode it saved.
int16_t status_mode = 1;
// Set by draw_status; while it is nonzero, every public entry point here skips drawing.
int16_t status_busy;

namespace {

constexpr uint8_t kStatusAttr = 0x70;
constexpr uint8_t kNodeAttr = 0x0B;
constexpr uint8_t kFlagAttr = 0xF0;
constexpr int kFlagColumn = 74;
constexpr int kSysopNextByte = 8;

enum Mode { kUserPage = 1, kHotKeyPage = 2, kPortPage = 3, kSysopNext = 5, kBlankRows = 6 };

char row24_text[81];
char row25_text[81];
// Set by sysop_next_key and read by toggle_sysop_next on the next kSysopNext draw.
char pending_letter = 'N';

void append(std::string& row, const char* text) {
  row += text;
}

void pad_to(std::string& row, size_t length) {
  if (row.size() < length) row.append(length - row.size(), ' ');
}

// Writes a row's text in the status attribute, never past column 80.
void put_row(char* kept, std::string row, int first_column) {
  // Columns first_column to 80 hold 81 - first_column bytes; with node "12" the row starts at
  // column 4 and keeps at most 77.
  row.resize(std::min(row.size(), static_cast<size_t>(81 - first_column)));
  std::snprintf(kept, 81, "%s", row.c_str());
  local_puts(row.c_str());
}

void draw_node() {
  set_r_c(24, 1);
  set_local_attr(PCB12 ? kStatusAttr : kNodeAttr);
  local_puts(node);
  if (node[0]) local_putc(' ');
  set_local_attr(kStatusAttr);
}

int node_columns() {
  return node[0] ? static_cast<int>(std::strlen(node)) + 1 : 0;
}

char stored_flag() {
  return dropfile_buffer ? static_cast<char>(dropfile_buffer[kSysopNextByte]) : ' ';
}

void draw_flag_cell(char flag) {
  set_r_c(24, kFlagColumn);
  set_local_attr(flag == 'N' || flag == 'X' ? kFlagAttr : kStatusAttr);
  local_putc(flag == 'N' || flag == 'X' ? flag : ' ');
  set_local_attr(kStatusAttr);
}

void draw_user_page() {
  std::string row = "(";
  append(row, baud_rate);
  append(row, error_connection && local == 0 ? "E) " : ") ");
  append(row, fullname);
  append(row, " - ");
  append(row, user.city);
  // The row starts at column strlen(node) + 2, so padding to 67 - strlen(node) puts the time at
  // column 69 for any node length.
  pad_to(row, static_cast<size_t>(67 - static_cast<int>(std::strlen(node))));
  // Only HH:MM of the HH:MM:SS text.
  row.append(system_time_HHMMSS, 5);
  row += ' ';
  append(row, time_logged);
  row += ' ';
  put_row(row24_text, row, node_columns() + 1);

  set_r_c(25, 1);
  row = todays_date_MMDDYY;
  const bool line_file = WILDCAT == 1 || GAP == 1 || DOOR32 == 1;
  if (!(PCB12 == 1 || (PCB == 1 && USERSFILE == 0))) {
    append(row, "  Sec=");
    append(row, line_file ? security_level : std::to_string(user.security).c_str());
  }
  row.append(10, ' ');
  if (!line_file) {
    if (callalarm) append(row, "(A)");
    if (pagebell) append(row, "(B)");
    if (printer) append(row, "(P)");
  }
  pad_to(row, 45);
  append(row, "ALT-H=Help");
  // Right-aligns progname to end at column 79; the resize below cuts any longer row to that width.
  pad_to(row, 79 - std::strlen(progname));
  append(row, progname);
  row.resize(std::min<size_t>(row.size(), 79));
  put_row(row25_text, row, 1);

  // Drawn after row 24's text, so the flag at column 74 overwrites whatever the row put there.
  if (!line_dropfile) draw_flag_cell(stored_flag());
}

void draw_hot_key_page() {
  local_puts(" Alt ->  N=Next X=DOS H=Com port status");
  set_r_c(25, 3);
  local_puts(" F3=Print F4=PageBell F5=Shell F7=CallAlarm F8=Exit Door F9=Toggle Screen");
}

void draw_port_page() {
  local_puts(" DTE Baud: ");
  local_puts(bps_open);
  set_r_c(24, 20);
  local_puts(" ErrCorr: ");
  local_puts(error_connection ? "Yes" : "No");
  set_r_c(25, 3);
  local_puts(" Carrier : ");
  local_puts(baud_rate);
  set_r_c(25, 20);
  local_puts(" Uart   : ");
  if (baud_rate[0] == 'L') {
    local_puts("N/A");
  } else {
    local_puts(fifo_present ? "16550A FIFO enabled" : "8250/16450");
  }
}

// The letter's cell as the sysop sees it decides: the same letter clears it.
void toggle_sysop_next() {
  if (line_dropfile) return;
  set_r_c(24, kFlagColumn);
  pc::Registers regs;
  regs.ax = 0x0800;
  pc::int86(0x10, regs);
  // BIOS video function 08h returns the character under the cursor in AL; a matching letter clears
  // the cell, anything else sets it.
  const char flag = regs.al() == static_cast<uint8_t>(pending_letter) ? ' ' : pending_letter;
  if (dropfile_buffer) dropfile_buffer[kSysopNextByte] = static_cast<uint8_t>(flag);
  draw_flag_cell(flag);
}

void draw_blank_rows() {
  local_dos_puts("\x1b[0;30;47m");
  set_r_c(24, 1);
  local_dos_puts("\x1b[K");
  set_r_c(25, 1);
  local_dos_puts("\x1b[K");
}

// The colour table has entries 0-17 only. For an attribute outside it
// (another program's, recorded by the video hook) the console gets the entry
// of its foreground on black, or black or red on grey for those.
int colour_entry_for(int attr) {
  if (attr >= 0 && attr <= 17) return attr;
  // 0x74 (red on grey) gives 17, 0x70 gives 16, and 0x1E gives 14 from its foreground alone.
  if ((attr & 0x70) == 0x70 && (attr & 0x0F) == 0x04) return 17;
  if ((attr & 0x70) == 0x70 && (attr & 0x0F) == 0x00) return 16;
  return attr & 0x0F;
}

}  // namespace

void draw_status() {
  const int row = cursor_row();
  const int col = cursor_col();
  const int attr = get_local_attr();
  status_busy = 1;
  open_full_screen();
  // The blank page clears both rows whole, so the node is not drawn there.
  if (status_mode != kBlankRows) draw_node();
  switch (status_mode) {
    case kHotKeyPage:
      draw_hot_key_page();
      break;
    case kPortPage:
      draw_port_page();
      break;
    case kSysopNext:
      // Only the node and the flag cell are redrawn; page 1 itself appears on the next draw.
      status_mode = kUserPage;
      toggle_sysop_next();
      break;
    case kBlankRows:
      draw_blank_rows();
      break;
    default:
      status_mode = kUserPage;
      time_text(system_time_HHMMSS);
      draw_user_page();
      break;
  }
  protect_status_rows();
  set_r_c(row, col);
  set_local_attr(attr);
  // Sets the console to the matching colour, so later DOS console output continues in the restored
  // attribute.
  local_dos_puts(color_sequence(colour_entry_for(attr)));
}

void refresh_status() {
  if (status_busy == 0 && display == 1) {
    status_mode = kUserPage;
    draw_status();
    status_busy = 0;
  }
  status_refresh = 0;
}

void clear_status() {
  if (display == 1 && status_busy == 0) {
    const int16_t saved = status_mode;
    status_mode = kBlankRows;
    draw_status();
    status_busy = 0;
    status_mode = saved;
    row24_text[0] = row25_text[0] = '\0';
  }
  status_refresh = 0;
}

void cycle_status() {
  if (status_busy != 0 || display != 1) return;
  clear_status();
  // From page 3 this gives 4, which the default case in draw_status turns back into page 1.
  ++status_mode;
  draw_status();
  status_busy = 0;
}

// Alt-N and Alt-X: redraw the node and toggle the flag cell.
void sysop_next_key(char letter) {
  // The letter is stored first because toggle_sysop_next reads it during the draw that follows.
  if (display != 1 || status_busy != 0) return;
  pending_letter = letter;
  status_mode = kSysopNext;
  draw_status();
  status_busy = 0;
}
