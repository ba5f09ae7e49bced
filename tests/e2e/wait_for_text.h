// Waiting, within a bound, for a terminal's screen to show a text: what the
// caller's and the sysop's terminals in these tests share.
#pragma once

#include <chrono>
#include <string>

namespace e2e {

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
