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
  if (setting == "ansi") return TerminalSetting{};
  if (setting == "utf8") return TerminalSetting{false, TerminalProfile::kUtf8};
  if (setting.empty() || setting == "auto") return TerminalSetting{true, TerminalProfile::kAnsi};
  return std::nullopt;
}

const char* profile_name(TerminalProfile profile) {
  return profile == TerminalProfile::kUtf8 ? "utf8" : "ansi";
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

namespace {
// From the start of the line: U+28E0, a braille pattern one column wide
// whose UTF-8 bytes (E2 A3 A0) are printable in every 8-bit code page, so a
// terminal that is not UTF-8 shows three characters; then the request for
// the cursor's position.
constexpr char kProbe[] = "\r\xE2\xA3\xA0\x1b[6n";
// Blanks over whatever the probe left, even "[6n" on a terminal that showed
// the request as text.
constexpr char kErase[] = "\r        \r";
constexpr int kUtf8Column = 2;
}  // namespace

void ProfileChooser::step(uint64_t now_ns, const std::optional<PeerTerminal>& peer,
                          std::string& out) {
  switch (state_) {
    case State::kAwaitingType:
      if (peer && peer->type_settled) {
        if (const auto known = profile_for_terminal_type(peer->type)) {
          state_ = State::kDone;
          profile_ = known;
          reason_ = "terminal type \"" + peer->type + "\"";
          return;
        }
        unknown_type_ = peer->type;
        probe(now_ns, out);
      } else if (!peer || now_ns >= deadline_ns_) {
        probe(now_ns, out);
      }
      return;
    case State::kProbing:
      if (now_ns >= deadline_ns_) settle(TerminalProfile::kAnsi, out, "no cursor report");
      return;
    case State::kDone:
      return;
  }
}

void ProfileChooser::probe(uint64_t now_ns, std::string& out) {
  state_ = State::kProbing;
  deadline_ns_ = now_ns + kProbeWaitNs;
  out += kProbe;
}

void ProfileChooser::cursor_report(int, int column, std::string& out) {
  if (state_ != State::kProbing) return;
  settle(column == kUtf8Column ? TerminalProfile::kUtf8 : TerminalProfile::kAnsi, out,
         "cursor report at column " + std::to_string(column));
}

void ProfileChooser::give_up(std::string& out) {
  if (state_ == State::kProbing) {
    settle(TerminalProfile::kAnsi, out, "the door ended before a cursor report");
  } else if (state_ == State::kAwaitingType) {
    state_ = State::kDone;
    profile_ = TerminalProfile::kAnsi;
    reason_ = "the door ended before the terminal type came";
  }
}

// An unknown terminal type is named too: the sysop may want it known.
void ProfileChooser::settle(TerminalProfile profile, std::string& out, std::string reason) {
  out += kErase;
  state_ = State::kDone;
  profile_ = profile;
  reason_ = std::move(reason);
  if (!unknown_type_.empty()) reason_ += " (terminal type \"" + unknown_type_ + "\" unknown)";
}

}  // namespace host
