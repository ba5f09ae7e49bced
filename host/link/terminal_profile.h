// The caller's terminal: the profiles the door speaks (ANSI-BBS in code page
// 437, or UTF-8 for a VT terminal), the sysop's setting (NODESEEK_TERMINAL),
// and the terminal names that tell which profile a caller's terminal wants.
#pragma once

#include <optional>
#include <string_view>

namespace host {

enum class TerminalProfile { kAnsi, kUtf8 };

// "ansi" (or empty), "utf8", or "auto": chosen per caller.
struct TerminalSetting {
  bool automatic = false;
  TerminalProfile profile = TerminalProfile::kAnsi;  // when not automatic
};

// nullopt for anything but "", "ansi", "utf8" and "auto".
std::optional<TerminalSetting> parse_terminal_setting(std::string_view setting);

// The profile for a terminal name a telnet client gave (any case): ANSI-BBS
// terminals get ansi, VT-style terminals (xterm, vt100, putty, screen, tmux
// and their kin) utf8; nullopt for a name the door does not know.
std::optional<TerminalProfile> profile_for_terminal_type(std::string_view name);

}  // namespace host
