// Tests of the key map: terminal keys as the BIOS reports them.
#include "host/console/key_map.h"

#include <gtest/gtest.h>
#include <ncurses.h>

namespace {

// Each Key is {character, scan code}. Function and cursor keys have character 0. Enter and
// Backspace keep their control characters alongside the scan code. bios_alt_key gives character 0
// with the letter's scan code, accepts either case, and has no value for a digit.
TEST(KeyMap, TerminalKeysBecomeBiosKeys) {
  EXPECT_EQ(host::bios_key_for_curses(KEY_F(1)), (host::Key{0, 0x3B}));
  EXPECT_EQ(host::bios_key_for_curses(KEY_F(5)), (host::Key{0, 0x3F}));
  EXPECT_EQ(host::bios_key_for_curses(KEY_F(10)), (host::Key{0, 0x44}));
  EXPECT_EQ(host::bios_key_for_curses(KEY_UP), (host::Key{0, 0x48}));
  EXPECT_EQ(host::bios_key_for_curses('\r'), (host::Key{0x0D, 0x1C}));
  EXPECT_EQ(host::bios_key_for_curses(KEY_BACKSPACE), (host::Key{0x08, 0x0E}));
  EXPECT_EQ(host::bios_key_for_curses('a'), (host::Key{'a', 0x1E}));
  EXPECT_EQ(host::bios_alt_key('h'), (host::Key{0, 0x23}));
  EXPECT_EQ(host::bios_alt_key('N'), (host::Key{0, 0x31}));
  EXPECT_EQ(host::bios_alt_key('x'), (host::Key{0, 0x2D}));
  EXPECT_FALSE(host::bios_alt_key('1').has_value());
}

}  // namespace
