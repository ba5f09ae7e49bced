// Tests of the output primitives: both copies, colours, cursor, clearing.
#include <gtest/gtest.h>

#include "tests/doorlib/io/io_fixture.h"

namespace {

using testing_support::CallerIo;

TEST_F(CallerIo, ColourFollowsGraphicsAndTheTable) {
  struct Case {
    int16_t graphics_on;
    int number;
    const char* sent;
    int attr;
  };
  // Without graphics nothing is sent, but the local attribute still becomes 0x07. The numbers 18
  // and -1 fall back to the sequence and attribute of white, and 0 sends a bare reset.
  for (const Case& c : {Case{0, 12, "", 0x07}, Case{1, 12, "\x1b[1;31;40m", 0x0C},
                        Case{1, 18, "\x1b[0;37;40m", 0x07}, Case{1, -1, "\x1b[0;37;40m", 0x07},
                        Case{1, 16, "\x1b[0;30;47m", 0x10}, Case{1, 1, "\x1b[34;40;40m", 0x01},
                        Case{1, 0, "\x1b[0m", 0x00}}) {
    graphics = c.graphics_on;
    color(c.number);
    EXPECT_EQ(caller(), c.sent) << c.number;
    EXPECT_EQ(get_local_attr(), c.attr) << c.number;
  }
}

TEST_F(CallerIo, CursorAndClearingFollowGraphics) {
  pos_cursor(16, 1);
  EXPECT_EQ(caller(), "\x1b[16;1H");
  pos_cursor(25, 80);
  EXPECT_EQ(caller(), "\x1b[25;80H");
  // Rows past 25, columns past 80 and row 0 all send nothing.
  pos_cursor(26, 81);
  pos_cursor(0, 5);
  EXPECT_EQ(caller(), "");
  clear_row(3);
  EXPECT_EQ(caller(), "\x1b[3;1H\x1b[K");
  clr_screen();
  EXPECT_EQ(caller(), "\x1b[2J");
  // Without graphics, cursor moves and clearing a row or the line's end send nothing, and clearing
  // the screen sends a form feed.
  graphics = 0;
  pos_cursor(5, 5);
  clear_row(3);
  clear_eol();
  EXPECT_EQ(caller(), "");
  clr_screen();
  EXPECT_EQ(caller(), "\x0C");
  // When the session must end, even the form feed is withheld.
  DUMP_USER = 1;
  clr_screen();
  EXPECT_EQ(caller(), "");
}

TEST_F(CallerIo, BothCopiesAndTheirSwitches) {
  s_puts("plain ");
  // The caller receives the colour sequence as it is, while the local row shows only its text.
  s_putstd("\x1b[1;33;40mcontrol");
  s_putc('!');
  newline();
  EXPECT_EQ(caller(), "plain \x1b[1;33;40mcontrol!\r\n");
  EXPECT_EQ(screen_row(0), "plain control!");
  // newline has counted one line.
  EXPECT_EQ(linenum, 1);

  display = 0;
  s_puts("caller only");
  // With the display off, s_puts still reaches the caller but writes nothing locally, and s_putsn
  // sends nothing at all.
  s_putsn("nobody");
  EXPECT_EQ(caller(), "caller only");
  EXPECT_EQ(screen_row(1), "");

  display = 1;
  // With the carrier lost, output goes only to the local screen.
  carrier_lost = 1;
  s_puts("sysop only");
  EXPECT_EQ(caller(), "");
  EXPECT_EQ(screen_row(1), "sysop only");
}

TEST_F(CallerIo, BackSpaceAndPieces) {
  // Each step back is "\b \b". A count of zero or below sends nothing.
  back_space(3);
  EXPECT_EQ(caller(), "\b \b\b \b\b \b");
  back_space(0);
  back_space(-2);
  s_putv(nullptr);
  EXPECT_EQ(caller(), "");
  // s_putv sends each piece in turn until it reaches the null pointer that ends the list.
  s_putv("(", "Q", ") is not a command!", nullptr);
  EXPECT_EQ(caller(), "(Q) is not a command!");
}

TEST_F(CallerIo, PlainTextTakesTheColourLocallyAndControlTextGoesThroughTheConsoleDriver) {
  color(14);
  s_puts("Y");
  // Plain text is written locally with the current attribute, which is 0x0E after color(14).
  EXPECT_EQ(tm.machine().video().screen().at(0, 0), (host::Cell{'Y', 0x0E}));
  s_putstd("\x1b[0;32;40mG");
  // The sequence in s_putstd text is carried out by the local console driver, which gives 0x02.
  EXPECT_EQ(tm.machine().video().screen().at(0, 1), (host::Cell{'G', 0x02}));
}

}  // namespace
