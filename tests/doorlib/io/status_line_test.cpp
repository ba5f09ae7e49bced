// Tests of the sysop's status line and hot keys.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/doorlib/io/io_fixture.h"

namespace {

using testing_support::CallerIo;

// A PCBOARD.SYS session whose 128-byte image starts "-1 0 0 0" and is blank after that. Hot keys
// write their flags into this image.
struct StatusLine : CallerIo {
  StatusLine() {
    PCB = 1;
    USERSFILE = 1;
    std::memset(image, ' ', sizeof image);
    std::memcpy(image, "-1 0 0 0", 8);
    dropfile_buffer = image;
    std::strcpy(node, "1");
    std::strcpy(baud_rate, "2400");
    std::strcpy(bps_open, "19200");
    error_connection = 1;
    std::strcpy(fullname, "JOHN Q");
    std::strcpy(user.city, "SPRINGFIELD");
    user.security = 20;
    std::strcpy(time_logged, "12:00");
    tm.run_for(32 * 60 + 5);  // 12:32
    // Clearing status_busy lets refresh_status draw the two bottom rows.
    status_busy = 0;
    refresh_status();
  }
  // Takes row and column counted from 1, as the status line layout is written.
  const host::Cell& cell(int row, int col) {
    return tm.machine().video().screen().at(row - 1, col - 1);
  }
  uint8_t image[128];
};

TEST_F(StatusLine, UserPageLayout) {
  const std::string row24 = screen_row(23);
  EXPECT_EQ(row24.substr(0, 2), "1 ");
  // The E after the speed follows from error_connection = 1.
  EXPECT_EQ(row24.substr(2, 34), "(2400E) JOHN Q - SPRINGFIELD      ");
  EXPECT_EQ(row24.substr(68, 5), "12:32");
  EXPECT_EQ(row24.substr(74, 5), "12:00");
  // The node number is drawn in 0x0B, and the rest of row 24 through column 80 in 0x70.
  EXPECT_EQ(cell(24, 1).attr, 0x0B);
  EXPECT_EQ(cell(24, 3).attr, 0x70);
  EXPECT_EQ(cell(24, 80).attr, 0x70);
  const std::string row25 = screen_row(24);
  EXPECT_EQ(row25.substr(0, 8), "03/01/94");
  EXPECT_EQ(row25.substr(8, 8), "  Sec=20");
  EXPECT_EQ(row25.substr(45, 10), "ALT-H=Help");
  // The program name is right-aligned so that it ends at column 79, the last character of row 25.
  EXPECT_EQ(row25.substr(79 - std::strlen(progname)), progname);
  EXPECT_EQ(row25.size(), 79u);
  // The status line is drawn only on the local screen.
  EXPECT_EQ(tm.link().output().find("2400E"), std::string::npos);  // never to the caller
}

TEST_F(StatusLine, AltNTogglesTheBlinkingFlagAndTheMinuteShowsTheStoredOne) {
  // Alt-N (0x3100) stores 'N' at image byte 8 and shows it blinking at column 74.
  sysop_hot_key(0x3100);
  EXPECT_EQ(cell(24, 74), (host::Cell{'N', 0xF0}));
  EXPECT_EQ(image[8], 'N');
  sysop_hot_key(0x2D00);  // Alt-X replaces it
  EXPECT_EQ(image[8], 'X');
  sysop_hot_key(0x2D00);  // and clears its own letter
  EXPECT_EQ(image[8], ' ');
  EXPECT_EQ(cell(24, 74).ch, ' ');
  refresh_status();
  EXPECT_EQ(cell(24, 74).ch, ' ');
}

// Alt-H (0x2300) steps from the user page to the key help, then to the port page, and back to the
// user page.
TEST_F(StatusLine, AltHCyclesThroughThePages) {
  sysop_hot_key(0x2300);
  EXPECT_EQ(screen_row(23), "1  Alt ->  N=Next X=DOS H=Com port status");
  EXPECT_EQ(screen_row(24),
            "   F3=Print F4=PageBell F5=Shell F7=CallAlarm F8=Exit Door F9=Toggle Screen");
  sysop_hot_key(0x2300);
  EXPECT_EQ(screen_row(23), "1  DTE Baud: 19200  ErrCorr: Yes");
  EXPECT_NE(screen_row(24).find(" Uart   : 16550A FIFO enabled"), std::string::npos);
  sysop_hot_key(0x2300);
  EXPECT_EQ(screen_row(23).substr(2, 7), "(2400E)");
}

TEST_F(StatusLine, F4SwitchesThePageBellIntoTheImage) {
  // F4 (0x3E00) sets pagebell and writes "-1" into image bytes 4 and 5.
  sysop_hot_key(0x3E00);
  EXPECT_EQ(pagebell, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image) + 4, 2), "-1");
  EXPECT_NE(screen_row(24).find("(B)"), std::string::npos);
  // F3 (0x3D00) and F7 (0x4100) add their own flags, so row 25 shows (A)(B)(P).
  sysop_hot_key(0x3D00);
  sysop_hot_key(0x4100);
  EXPECT_NE(screen_row(24).find("(A)(B)(P)"), std::string::npos);
}

TEST_F(StatusLine, F9SwitchesTheLocalDisplayOffAndOn) {
  // F9 (0x4300) turns the display off, writes " 0" into image bytes 0 and 1, and clears the status
  // rows.
  sysop_hot_key(0x4300);
  EXPECT_EQ(display, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image), 2), " 0");
  EXPECT_EQ(screen_row(23), "");
  s_puts("unseen");
  EXPECT_EQ(screen_row(0), "");
  sysop_hot_key(0x3100);  // Alt-N: nothing is drawn while the display is off
  EXPECT_EQ(image[8], ' ');
  sysop_hot_key(0x4300);
  // Turning the display back on announces it on the first row and redraws the status line.
  EXPECT_EQ(screen_row(0), "<Screen Display On>");
  EXPECT_EQ(screen_row(23).substr(2, 7), "(2400E)");
}

TEST_F(StatusLine, LineDropFilesShowTheirLevelAndHaveNoSwitchKeys) {
  // With a line drop file, the security comes from security_level and no (B) flag is shown.
  WILDCAT = 1;
  line_dropfile = 1;
  std::strcpy(security_level, "100");
  refresh_status();
  EXPECT_EQ(screen_row(24).substr(8, 9), "  Sec=100");
  EXPECT_EQ(screen_row(24).find("(B)"), std::string::npos);
  // The flag-switching keys return 0, meaning unhandled, while Alt-H is still handled.
  for (int key : {0x3100, 0x2D00, 0x3D00, 0x3E00, 0x4100}) EXPECT_EQ(sysop_hot_key(key), 0);
  EXPECT_EQ(sysop_hot_key(0x2300), 1);
}

TEST_F(StatusLine, LocalSessionPortPageShowsNoUart) {
  // With a local baud_rate, the port page shows N/A for the UART.
  std::strcpy(baud_rate, "Local");
  sysop_hot_key(0x2300);
  sysop_hot_key(0x2300);
  EXPECT_NE(screen_row(24).find(" Uart   : N/A"), std::string::npos);
}

TEST_F(StatusLine, DrawingPutsTheCursorAndColourBack) {
  // Drawing the status line must leave the cursor, the local colour and the caller's output as
  // they were, so later text lands at row 5, column 7 in 0x0C.
  set_r_c(5, 7);
  color(12);
  caller();
  refresh_status();
  EXPECT_EQ(cursor_row(), 5);
  EXPECT_EQ(cursor_col(), 7);
  EXPECT_EQ(get_local_attr(), 0x0C);
  EXPECT_EQ(caller(), "");
  s_puts("x");
  EXPECT_EQ(cell(5, 7), (host::Cell{'x', 0x0C}));
}

TEST_F(StatusLine, TheShellWithoutATerminalKeepsTheDoorGoing) {
  // 0x3F00 is F5. The caller gets the standby message and the return message, and the name slot is
  // empty because the fixture sets no first name.
  sysop_hot_key(0x3F00);
  const std::string sent = caller();
  EXPECT_NE(sent.find("Sysop has exited to DOS, please standby ..."), std::string::npos);
  EXPECT_NE(sent.find("Sysop has returned. Thanks for waiting, ."), std::string::npos);
  EXPECT_EQ(timer_hold, 0);
  // dos_shell returns -1 when there is no console terminal to run the command on.
  EXPECT_EQ(dos_shell("true"), -1);  // no console terminal to run it on
}

}  // namespace
