// Tests of the console ANSI driver on the screen's cells.
#include "pc/ansi_driver.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/pc.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::TestMachine;

// Through DOS function 02h, as the library writes control text.
void dos_puts(const std::string& text) {
  // Each character goes through DOS function 02h (AH = 02h) with the character in DL, one call per
  // byte.
  for (char c : text) {
    pc::Registers regs;
    regs.ax = 0x0200;
    regs.set_dl(static_cast<uint8_t>(c));
    pc::int86(0x21, regs);
  }
}

struct AnsiCase {
  const char* name;
  std::string text;
  // The expected cursor row and column are 0-based.
  int row, col;  // where the cursor ends
  int cell_row, cell_col;
  host::Cell cell;  // one cell to check
};

class AnsiSequences : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiSequences, ActOnTheScreen) {
  TestMachine tm;
  const AnsiCase& c = GetParam();
  dos_puts(c.text);
  const host::Screen& screen = tm.machine().video().screen();
  EXPECT_EQ(screen.cursor_row, c.row);
  EXPECT_EQ(screen.cursor_col, c.col);
  EXPECT_EQ(screen.at(c.cell_row, c.cell_col), c.cell);
}

INSTANTIATE_TEST_SUITE_P(
    Driver, AnsiSequences,
    ::testing::Values(
        AnsiCase{"plain", "ab", 0, 2, 0, 1, {'b', 0x07}},
        AnsiCase{"position", "\x1b[16;1HX", 15, 1, 15, 0, {'X', 0x07}},
        AnsiCase{"position_f", "\x1b[2;3fY", 1, 3, 1, 2, {'Y', 0x07}},
        AnsiCase{"position_default", "abc\x1b[H", 0, 0, 0, 0, {'a', 0x07}},
        AnsiCase{"forward", "\x1b[7CZ", 0, 8, 0, 7, {'Z', 0x07}},
        AnsiCase{"moves", "\x1b[5;5H\x1b[2A\x1b[3D\x1b[B", 3, 1, 0, 0, {' ', 0x07}},
        AnsiCase{"bright_red", "\x1b[1;31;40mR", 0, 1, 0, 0, {'R', 0x0C}},
        AnsiCase{"black_on_grey", "\x1b[0;30;47mK", 0, 1, 0, 0, {'K', 0x70}},
        AnsiCase{"blink", "\x1b[5;37mB", 0, 1, 0, 0, {'B', 0x87}},
        AnsiCase{"reverse", "\x1b[7mV", 0, 1, 0, 0, {'V', 0x70}},
        AnsiCase{"reset", "\x1b[1;33m\x1b[0mN", 0, 1, 0, 0, {'N', 0x07}},
        AnsiCase{"blue_keeps_bold", "\x1b[1m\x1b[34;40;40mU", 0, 1, 0, 0, {'U', 0x09}},
        AnsiCase{"save_restore", "ab\x1b[s\x1b[10;10H\x1b[uc", 0, 3, 0, 2, {'c', 0x07}},
        AnsiCase{"unknown_swallowed", "\x1b[12lA\x1b(B", 0, 1, 0, 0, {'A', 0x07}},
        AnsiCase{"tab_to_eight", "a\tb", 0, 9, 0, 8, {'b', 0x07}},
        AnsiCase{"crlf", "ab\r\nc", 1, 1, 1, 0, {'c', 0x07}},
        AnsiCase{"wrap", std::string(80, 'w') + "x", 1, 1, 1, 0, {'x', 0x07}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnsiDriver, EraseDisplayAndLineUseTheCurrentColour) {
  TestMachine tm;
  dos_puts("hello\r\nworld");
  // ESC[2J fills the whole screen with the current attribute 0x70 (black on grey), as the
  // bottom-right cell shows, and puts the cursor at the top left.
  dos_puts("\x1b[0;30;47m\x1b[2J");
  const host::Screen& screen = tm.machine().video().screen();
  EXPECT_EQ(tm.row_text(0), "");
  EXPECT_EQ(screen.at(24, 79).attr, 0x70);
  EXPECT_EQ(screen.cursor_row, 0);
  // After writing "abcdef", the cursor is on column 6; 3D moves it back to column 3, X overwrites
  // 'd', and ESC[K clears from there to the end of the line in bright red, 0x0C, while 'c' at
  // column 2 keeps 0x07.
  dos_puts("\x1b[0mabcdef\x1b[3D\x1b[1;31mX\x1b[K");
  EXPECT_EQ(tm.row_text(0), "abcX");
  EXPECT_EQ(screen.at(0, 79).attr, 0x0C);
  EXPECT_EQ(screen.at(0, 2).attr, 0x07);
}

TEST(AnsiDriver, WritesToStandardOutputGoThroughTheDriver) {
  TestMachine tm;
  const std::string text = "\x1b[1;32mOK";
  pc::Registers regs;
  // DOS function 40h writes CX bytes from the buffer to the handle in BX; handle 1 is standard
  // output, and the text must still go through the ANSI driver.
  regs.ax = 0x4000;
  regs.bx = 1;
  regs.cx = static_cast<uint16_t>(text.size());
  regs.ptr = const_cast<char*>(text.data());
  pc::int86(0x21, regs);
  // On success the carry flag is clear and AX holds the count of bytes written; bold green comes
  // out as 0x0A.
  EXPECT_FALSE(regs.carry);
  EXPECT_EQ(regs.ax, text.size());
  EXPECT_EQ(tm.row_text(0), "OK");
  EXPECT_EQ(tm.machine().video().screen().at(0, 0).attr, 0x0A);
}

}  // namespace
