// Tests of the BIOS video services: teletype, scrolling, cursor.
#include "pc/video.h"

#include <gtest/gtest.h>

#include "pc/pc.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::TestMachine;

// INT 10h function 0Eh, teletype output: AH is 0x0E and the character goes in AL.
void teletype(uint8_t ch) {
  pc::Registers regs;
  regs.ax = static_cast<uint16_t>(0x0E00 | ch);
  pc::int86(0x10, regs);
}

// Function 02h sets the cursor, with the row in DH and the column in DL.
void set_cursor(int row, int col) {
  pc::Registers regs;
  regs.ax = 0x0200;
  regs.dx = static_cast<uint16_t>((row << 8) | col);
  pc::int86(0x10, regs);
}

TEST(Video, TeletypeActsOnControlCodesAndKeepsTheCellColour) {
  TestMachine tm;
  pc::Video& video = tm.machine().video();
  // Trace: b lands at column 1, and backspace returns there so c overwrites it. CR goes to column
  // 0 and X overwrites a. The bell only beeps, giving "Xc" with the cursor at column 1. LF then
  // moves down without changing the column.
  video.write_char_attr(' ', 0x1E, 80);
  for (uint8_t ch : {'a', 'b', '\b', 'c', '\r', 'X', '\a'}) teletype(ch);
  EXPECT_EQ(tm.row_text(0).substr(0, 2), "Xc");
  EXPECT_EQ(video.screen().at(0, 0).attr, 0x1E);
  EXPECT_EQ(video.screen().cursor_col, 1);
  EXPECT_EQ(tm.console().beeps(), 1);
  teletype('\n');
  EXPECT_EQ(video.screen().cursor_row, 1);
  EXPECT_EQ(video.screen().cursor_col, 1);
}

// Z fills the last cell, so the wrap scrolls the whole screen up one line. Z ends on row 23, and
// the T from row 0 is gone.
TEST(Video, TeletypeWrapsAtColumn80AndScrollsTheWholeScreenAtTheLastRow) {
  TestMachine tm;
  set_cursor(0, 0);
  teletype('T');
  set_cursor(24, 79);
  teletype('Z');
  const host::Screen& screen = tm.machine().video().screen();
  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_col, 0);
  EXPECT_EQ(tm.row_text(23), std::string(79, ' ') + "Z");
  EXPECT_EQ(tm.row_text(24), "");
  EXPECT_EQ(tm.row_text(0), "");  // row 0 scrolled away
}

TEST(Video, ScrollWindowReadCharacterAndCursor) {
  TestMachine tm;
  pc::Video& video = tm.machine().video();
  for (int row = 0; row < 4; ++row) {
    video.set_cursor(row, 0);
    video.write_char_attr(static_cast<uint8_t>('0' + row), 0x07, 1);
  }
  pc::Registers regs;
  // AL is the line count and BH the fill attribute. CX gives the top-left corner (row 1, column 0)
  // and DX the bottom-right (row 2, column 0x4F = 79). Row 2 moves to row 1, and row 2 is blanked
  // in 0x47.
  regs.ax = 0x0601;  // one line up over rows 1-2
  regs.bx = 0x4700;
  regs.cx = 0x0100;
  regs.dx = 0x024F;
  pc::int86(0x10, regs);
  EXPECT_EQ(tm.row_text(0), "0");
  EXPECT_EQ(tm.row_text(1), "2");
  EXPECT_EQ(tm.row_text(2), "");
  EXPECT_EQ(video.screen().at(2, 0).attr, 0x47);
  EXPECT_EQ(tm.row_text(3), "3");

  set_cursor(3, 0);
  // Function 08h returns the character at the cursor in AL and its attribute in AH. Function 03h
  // returns the cursor in DH and DL.
  regs.ax = 0x0800;
  pc::int86(0x10, regs);
  EXPECT_EQ(regs.al(), '3');
  EXPECT_EQ(regs.ah(), 0x07);
  regs.ax = 0x0300;
  pc::int86(0x10, regs);
  EXPECT_EQ(regs.dh(), 3);
  EXPECT_EQ(regs.dl(), 0);
}

// Writes change only the video state. The console copy catches up when pc::idle runs.
TEST(Video, ConsoleIsRenderedWhenTheMachineIdles) {
  TestMachine tm;
  tm.machine().video().write_char_attr('Q', 0x0A, 1);
  pc::idle();
  EXPECT_EQ(tm.console().screen().at(0, 0), (host::Cell{'Q', 0x0A}));
}

}  // namespace
