/*
 * Maps curses key codes and plain bytes to BIOS (character, scan code) pairs, and maps an
 * ESC-prefixed letter to an Alt key. Letters get their scan code from one table shared by both
 * paths.
 */
#include "host/console/key_map.h"

#include <ncurses.h>

#include <cctype>

namespace host {

namespace {
// Scan codes of the letter keys A-Z on a PC keyboard.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr uint8_t kEnterScan = 0x1C, kBackspaceScan = 0x0E, kEscapeScan = 0x01;
}  // namespace

std::optional<Key> bios_alt_key(int letter) {
  // For a non-letter, the caller pushes the byte back so it is read as a key of its own.
  if (!std::isalpha(letter)) return std::nullopt;
  // Both cases map alike: 'h' and 'H' each index the table at 'H' - 'A'.
  return Key{0, kLetterScan[std::toupper(letter) - 'A']};
}

std::optional<Key> bios_key_for_curses(int code) {
  // F1 to F10 are consecutive in both numberings; KEY_F(3), for example, gives 0x3B + 2 = 0x3D.
  if (code >= KEY_F(1) && code <= KEY_F(10)) {
    return Key{0, static_cast<uint8_t>(0x3B + (code - KEY_F(1)))};
  }
  switch (code) {
    case KEY_UP:
      return Key{0, 0x48};
    case KEY_DOWN:
      return Key{0, 0x50};
    case KEY_LEFT:
      return Key{0, 0x4B};
    case KEY_RIGHT:
      return Key{0, 0x4D};
    case KEY_HOME:
      return Key{0, 0x47};
    case KEY_END:
      return Key{0, 0x4F};
    case KEY_PPAGE:
      return Key{0, 0x49};
    case KEY_NPAGE:
      return Key{0, 0x51};
    case KEY_IC:
      return Key{0, 0x52};
    case KEY_DC:
      return Key{0, 0x53};
    case KEY_ENTER:
    // Carriage return and line feed both count as Enter, so either terminal setting works.
    case '\r':
    case '\n':
      return Key{0x0D, kEnterScan};
    case KEY_BACKSPACE:
    case 0x7F:
    case 0x08:
      // DEL and BS both become Backspace with character 0x08.
      return Key{0x08, kBackspaceScan};
    case 0x1B:
      return Key{0x1B, kEscapeScan};
    default:
      break;
  }
  // Any other byte keeps its value. Letters also get a scan code, so 'a' gives (0x61,
  // kLetterScan[0]), and the rest get scan 0. Codes of 0x100 and above are dropped.
  if (code > 0 && code < 0x100) {
    const uint8_t scan = std::isalpha(code) ? kLetterScan[std::toupper(code) - 'A'] : 0;
    return Key{static_cast<uint8_t>(code), scan};
  }
  return std::nullopt;
}

}  // namespace host
