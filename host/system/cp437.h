// Code page 437, the PC's character set, in Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The control codes that terminals and the door's text act on.
constexpr uint8_t kBackspace = 0x08, kLineFeed = 0x0A, kFormFeed = 0x0C, kCarriageReturn = 0x0D,
                  kEsc = 0x1B, kDel = 0x7F;

// The glyph the PC shows for a byte (control codes included).
char32_t cp437_glyph(uint8_t byte);
// The byte of a printable glyph: ASCII, the house at 0x7F and the upper
// half. The glyphs of the control codes give nullopt, as typing one must
// not act as the control code.
std::optional<uint8_t> cp437_byte(char32_t glyph);
// A text meant to be read: printable bytes as UTF-8, line feeds and tabs
// kept, every other control code dropped.
std::string cp437_text_to_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t code_point);

}  // namespace host
