// Tests of the local screen, the scroll window that protects the status rows,
// and the local keyboard.
#include <gtest/gtest.h>

#include <string>

#include "tests/doorlib/hw/hw_fixture.h"

namespace {

using testing_support::TestMachine;

// A local session: the hooks are in, the UART untouched.
struct LocalScreen : ::testing::Test {
  // Setting local before open_comm(0) installs the screen and keyboard hooks without opening a
  // port. The window is opened to the full screen so the cursor can reach rows 24 and 25, which
  // open_comm otherwise protects, and is protected again once both status rows are written.
  LocalScreen() {
    local = 1;
    open_comm(0);
    set_local_attr(0x07);
    // Something recognisable on the status rows.
    set_r_c(24, 1);
    open_full_screen();
    set_r_c(24, 1);
    local_puts("STATUS ROW 24");
    set_r_c(25, 1);
    local_puts("STATUS ROW 25");
    protect_status_rows();  // the cursor is on a status row: the window ends at row 23
    set_r_c(1, 1);
  }

  // row_text and window_bottom count rows from 0, so screen rows 24 and 25 are row_text(23) and
  // row_text(24).
  void status_rows_unchanged() {
    EXPECT_EQ(tm.row_text(23), "STATUS ROW 24");
    EXPECT_EQ(tm.row_text(24), "STATUS ROW 25");
  }

  // Writes "line N" on each 0-based row 0 to 22, filling the whole window, and leaves the cursor
  // at the start of row 23, the window's last row, so the next line feed must scroll.
  void fill_window() {
    for (int row = 0; row <= 22; ++row) {
      set_r_c(row + 1, 1);
      local_puts(("line " + std::to_string(row)).c_str());
    }
    set_r_c(23, 1);
  }

  const host::Screen& screen() { return tm.machine().video().screen(); }

  TestMachine tm;
};

TEST_F(LocalScreen, LineFeedsAtTheWindowBottomScrollOnlyTheWindow) {
  // The same line feed goes through the BIOS teletype path, through local_dos_puts, and through
  // DOS function 40h writing one byte to handle 1. For function 40h, AX returns the count written
  // and carry stays clear. The window is filled again on each pass.
  for (const char* road : {"teletype", "dos02", "dos40"}) {
    SCOPED_TRACE(road);
    fill_window();
    const std::string lf = "\n";
    if (std::string(road) == "teletype") {
      local_putc('\n');
    } else if (std::string(road) == "dos02") {
      local_dos_puts(lf.c_str());
    } else {
      pc::Registers regs;
      regs.ax = 0x4000;
      regs.bx = 1;
      regs.cx = 1;
      regs.ptr = const_cast<char*>(lf.data());
      pc::int86(0x21, regs);
      EXPECT_EQ(regs.ax, 1);
      EXPECT_FALSE(regs.carry);
    }
    EXPECT_EQ(tm.row_text(0), "line 1");
    EXPECT_EQ(tm.row_text(21), "line 22");
    EXPECT_EQ(tm.row_text(22), "");
    EXPECT_EQ(screen().cursor_row, 22);
    status_rows_unchanged();
  }
}

TEST_F(LocalScreen, SetCursorBelowTheWindowScrollsAndLandsOnItsLastRow) {
  fill_window();
  set_r_c(25, 5);
  // cursor_row() counts from 1, unlike screen().cursor_row. Row 25 lies below the window, so the
  // window scrolls once and the cursor lands on row 23 with its column kept.
  EXPECT_EQ(cursor_row(), 23);
  EXPECT_EQ(cursor_col(), 5);
  EXPECT_EQ(tm.row_text(0), "line 1");
  status_rows_unchanged();
}

TEST_F(LocalScreen, WholeScreenScrollStopsAtTheWindow) {
  fill_window();
  pc::Registers regs;
  // BIOS scroll-up of one line over the whole screen (0,0 to 24,79) with attribute 07h; the hook
  // cuts the area down to the window.
  regs.ax = 0x0601;
  regs.bx = 0x0700;
  regs.cx = 0x0000;
  regs.dx = 0x184F;
  pc::int86(0x10, regs);
  EXPECT_EQ(tm.row_text(0), "line 1");
  EXPECT_EQ(tm.row_text(22), "");
  status_rows_unchanged();
}

TEST_F(LocalScreen, WritesToOtherHandlesAreLeftAlone) {
  pc::Registers regs;
  regs.ax = 0x4000;
  // An unopened handle passes through to DOS, which sets carry and returns the invalid-handle
  // error in AX.
  regs.bx = 7;  // not open
  regs.cx = 1;
  regs.ptr = const_cast<char*>("\n");
  pc::int86(0x21, regs);
  EXPECT_TRUE(regs.carry);
  EXPECT_EQ(regs.ax, pc::dos_error::kInvalidHandle);
}

TEST_F(LocalScreen, PutcAtColumn80WrapsAndOnTheLastRowScrollsTheWindow) {
  set_r_c(5, 80);
  local_putc('x');
  EXPECT_EQ(cursor_row(), 6);
  EXPECT_EQ(cursor_col(), 1);
  fill_window();
  set_r_c(23, 80);
  local_putc('y');
  EXPECT_EQ(cursor_row(), 23);
  EXPECT_EQ(cursor_col(), 1);
  EXPECT_EQ(tm.row_text(21), std::string("line 22") + std::string(72, ' ') + "y");
  status_rows_unchanged();
}

// Bytes the teletype prints (box drawing, code page 437 letters) wrap at the
// last column like any other character: on the window's last row the window
// scrolls, and the status rows are never written.
TEST_F(LocalScreen, TeletypeByteAtColumn80OfTheLastRowScrollsTheWindow) {
  fill_window();
  set_r_c(23, 80);
  local_putc(0xC4);
  local_putc('O');
  EXPECT_EQ(cursor_row(), 23);
  EXPECT_EQ(cursor_col(), 2);
  EXPECT_EQ(tm.row_text(21), std::string("line 22") + std::string(72, ' ') + "\xC4");
  EXPECT_EQ(tm.row_text(22), "O");
  EXPECT_EQ(tm.row_text(0), "line 1");
  status_rows_unchanged();
}

// Above the window's last row the wrap is the BIOS's own.
TEST_F(LocalScreen, TeletypeByteAtColumn80HigherUpWrapsToTheNextRow) {
  fill_window();
  set_r_c(5, 80);
  local_putc(0xB3);
  EXPECT_EQ(cursor_row(), 6);
  EXPECT_EQ(cursor_col(), 1);
  EXPECT_EQ(tm.row_text(0), "line 0");
  status_rows_unchanged();
}

// The space paints the cell 1Eh. Box drawing 0xC4 written at 0Ch keeps that 1Eh, while the letter
// 'A' takes 0Ch.
TEST_F(LocalScreen, PrintableCharactersTakeTheLibrarysColourAndBoxDrawingKeepsTheCells) {
  set_r_c(3, 1);
  set_local_attr(0x1E);
  local_putc(' ');
  set_r_c(3, 1);
  set_local_attr(0x0C);
  local_putc(0xC4);
  EXPECT_EQ(screen().at(2, 0), (host::Cell{0xC4, 0x1E}));
  local_putc('A');
  EXPECT_EQ(screen().at(2, 1), (host::Cell{'A', 0x0C}));
}

TEST_F(LocalScreen, EmptyStringsChangeNothing) {
  set_r_c(4, 4);
  const host::Screen before = screen();
  local_puts("");
  local_dos_puts("");
  EXPECT_EQ(screen().cells, before.cells);
  EXPECT_EQ(cursor_row(), 4);
  EXPECT_EQ(cursor_col(), 4);
}

TEST_F(LocalScreen, DosWritesWithAnsiColourTheScreen) {
  set_r_c(2, 1);
  // SGR 1;33;40 is bright yellow on black, attribute 0Eh.
  local_dos_puts("\x1b[1;33;40mYes");
  EXPECT_EQ(screen().at(1, 0), (host::Cell{'Y', 0x0E}));
}

TEST_F(LocalScreen, ClearScreenOpensTheWindowAndAsksForARedraw) {
  // Cleared first so the check shows clear_screen set it.
  status_refresh = 0;
  EXPECT_EQ(clear_screen(), 1);
  EXPECT_EQ(tm.row_text(23), "");
  EXPECT_EQ(screen().at(24, 79).attr, 0x07);
  EXPECT_EQ(cursor_row(), 1);
  EXPECT_EQ(cursor_col(), 1);
  EXPECT_EQ(window_bottom, 24);
  EXPECT_EQ(status_refresh, 1);
}

TEST_F(LocalScreen, ProtectStatusRowsClosesTheWindowAboveTheCursor) {
  open_full_screen();
  EXPECT_EQ(window_bottom, 24);
  // With the cursor on row 25 the window ends at 0-based 22 and the cursor is pulled up to row 23.
  // With the cursor on row 10 the window ends at 0-based 9, the cursor's own row.
  set_r_c(25, 10);
  protect_status_rows();
  EXPECT_EQ(window_bottom, 22);
  EXPECT_EQ(cursor_row(), 23);
  set_r_c(10, 1);
  protect_status_rows();
  EXPECT_EQ(window_bottom, 9);
}

TEST_F(LocalScreen, VideoHookRecordsTheAttributeOfEveryCharacterWrite) {
  pc::Registers regs;
  // BIOS function 09h writes 'A' once with attribute 4Eh in BL.
  regs.ax = 0x0941;
  regs.bx = 0x004E;
  regs.cx = 1;
  pc::int86(0x10, regs);
  EXPECT_EQ(get_local_attr(), 0x4E);
}

TEST(LocalKeyboard, KeystatForAnOrdinaryKeyAnExtendedKeyAndNone) {
  TestMachine tm;
  // Each keystat call takes one key. It returns 1 for an ordinary key. For an extended key it
  // returns 2, sets last_key to 0Dh and puts the scan code in the high byte of scan_code, e.g. 3Fh
  // becomes 3F00h.
  EXPECT_EQ(keystat(), 0);
  EXPECT_EQ(last_key, 0);
  EXPECT_EQ(scan_code, 0);
  tm.console().type(host::Key{'a', 0x1E});
  tm.console().type(host::Key{0, 0x3F});
  pc::idle();
  EXPECT_EQ(keystat(), 1);
  EXPECT_EQ(get_last_key(), 0x61);
  EXPECT_EQ(scan_code, 0);
  EXPECT_EQ(local_extended, 0);
  EXPECT_EQ(keystat(), 2);
  EXPECT_EQ(get_last_key(), 0x0D);
  EXPECT_EQ(scan_code, 0x3F00);
  EXPECT_EQ(local_extended, 1);
  EXPECT_EQ(keystat(), 0);
  EXPECT_EQ(scan_code, 0);
  EXPECT_EQ(local_extended, 0);
}

TEST(LocalMessage, ReachesStandardErrorWhenNoConsoleShowsTheScreen) {
  TestMachine tm(host::LocalTime{}, /*with_console=*/false);
  ::testing::internal::CaptureStderr();
  // Without a console the bell and carriage return are dropped from the stderr copy; the text
  // still reaches the screen.
  local_message("\a\r\nERROR: Unable to open: ");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "\nERROR: Unable to open: ");
  EXPECT_EQ(tm.row_text(1), "ERROR: Unable to open:");
}

}  // namespace
