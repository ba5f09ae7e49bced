#include "host/link/terminal_profile.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace host {

namespace {

// Terminals that draw code page 437 and home the cursor on ESC[2J.
constexpr std::string_view kAnsiBbsNames[] = {"ansi",     "ansi-bbs", "ansi.sys",  "pcansi",
                                              "syncterm", "cterm",    "netrunner", "scoansi"};

// Families of VT-style terminals: the name itself, or the name followed by
// a variant ("xterm-256color", "screen.xterm", "vt220").
constexpr std::string_view kVtFamilies[] = {
    "xterm",   "vt",      "putty",     "screen", "tmux", "rxvt",    "linux",
    "konsole", "gnome",   "alacritty", "kitty",  "foot", "mintty",  "st",
    "eterm",   "wezterm", "iterm",     "iterm2", "vte",  "contour", "mlterm"};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool in_family(std::string_view name, std::string_view family) {
  if (!name.starts_with(family)) return false;
  const bool model_number = family == "vt";  // "vt100", never "vt" alone
  if (name.size() == family.size()) return !model_number;
  const char next = name[family.size()];
  if (model_number) return std::isdigit(static_cast<unsigned char>(next));
  return next == '-' || next == '.' || next == '+';
}

}  // namespace

std::optional<TerminalSetting> parse_terminal_setting(std::string_view setting) {
  if (setting.empty() || setting == "ansi") return TerminalSetting{};
  if (setting == "utf8") return TerminalSetting{false, TerminalProfile::kUtf8};
  if (setting == "auto") return TerminalSetting{true, TerminalProfile::kAnsi};
  return std::nullopt;
}

std::optional<TerminalProfile> profile_for_terminal_type(std::string_view name) {
  const std::string key = lower(name);
  for (std::string_view ansi : kAnsiBbsNames) {
    if (key == ansi) return TerminalProfile::kAnsi;
  }
  for (std::string_view family : kVtFamilies) {
    if (in_family(key, family)) return TerminalProfile::kUtf8;
  }
  return std::nullopt;
}

}  // namespace host
