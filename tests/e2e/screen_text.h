// What the caller's and the sysop's terminals in these tests share: a row
// of a libvterm screen as text, and waiting, within a bound, for a screen to
// show a text.
#pragma once

#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace e2e {

// Row `r` of `screen`, `columns` wide: ASCII as it is, other characters as
// '?', blank cells as spaces, without the spaces at its end.
inline std::string row_text(VTermScreen* screen, int r, int columns) {
  std::string text;
  for (int col = 0; col < columns; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{r, col}, &cell);
    const uint32_t ch = cell.chars[0];
    text.push_back(ch == 0 ? ' ' : ch < 0x80 ? static_cast<char>(ch) : '?');
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// `terminal` has screen(), the text it shows, and pump(wait), which takes
// what its program wrote within `wait`. Whether the text showed in time.
template <typename Terminal>
bool wait_for_text(Terminal& terminal, const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (terminal.screen().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    terminal.pump(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace e2e
