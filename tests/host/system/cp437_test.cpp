// Tests of code page 437: its glyphs in Unicode, and text made readable in
// UTF-8.
#include "host/system/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, GlyphsAndReadableText) {
  EXPECT_EQ(host::cp437_glyph(0xC4), U'\u2500');
  EXPECT_EQ(host::cp437_glyph(0xDB), U'\u2588');
  EXPECT_EQ(host::cp437_glyph(0xE1), U'\u00DF');
  EXPECT_EQ(host::cp437_glyph('A'), U'A');
  EXPECT_EQ(host::cp437_text_to_utf8("\a\r\nVer. 2.0\xE1"), "\nVer. 2.0\u00DF");
}

}  // namespace
