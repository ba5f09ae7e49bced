// The caller's terminal: the profiles the door speaks (ANSI-BBS in code page
// 437, or UTF-8 for a VT terminal), the sysop's setting (NODESEEK_TERMINAL),
// the terminal names that tell which profile a caller's terminal wants, and
// the choice of a profile for a caller when the sysop leaves it to the door.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/link/link.h"

namespace host {

enum class TerminalProfile { kAnsi, kUtf8 };

// "ansi" or "utf8", or "auto" (or empty): chosen per caller.
struct TerminalSetting {
  bool automatic = false;
  TerminalProfile profile = TerminalProfile::kAnsi;  // when not automatic
};

// nullopt for anything but "", "ansi", "utf8" and "auto". Unset, the door
// chooses per caller: a telnet client or a terminal that answers gets what it
// shows, and one that cannot tell still gets ansi.
std::optional<TerminalSetting> parse_terminal_setting(std::string_view setting);

// "ansi" or "utf8", as NODESEEK_TERMINAL names the profile.
const char* profile_name(TerminalProfile profile);

// The profile for a terminal name a telnet client gave (any case): ANSI-BBS
// terminals get ansi, VT-style terminals (xterm, vt100, putty, screen, tmux
// and their kin) utf8; nullopt for a name the door does not know.
std::optional<TerminalProfile> profile_for_terminal_type(std::string_view name);

// The profile for a caller when the sysop leaves the choice to the door: the
// telnet client's terminal type where it gives one the door knows, else a
// cursor-position probe (a glyph of three UTF-8 bytes, then ESC[6n: a cursor
// that moved one column means UTF-8), else ansi. The probe is erased.
class ProfileChooser {
 public:
  // How long a telnet client may take to tell its terminal type, and a
  // terminal to answer the probe.
  static constexpr uint64_t kTypeWaitNs = 1'000'000'000;
  static constexpr uint64_t kProbeWaitNs = 300'000'000;

  explicit ProfileChooser(uint64_t now_ns) : deadline_ns_(now_ns + kTypeWaitNs) {}

  // Moves on at `now_ns` with what the link knows of the caller's terminal
  // (nullopt: it cannot ask). Bytes for the caller, the probe and its
  // erasure, are appended to `out`.
  void step(uint64_t now_ns, const std::optional<PeerTerminal>& peer, std::string& out);
  // The terminal's answer to the probe.
  void cursor_report(int row, int column, std::string& out);
  // Settles on ansi at once, erasing a probe already sent.
  void give_up(std::string& out);

  bool awaiting_report() const { return state_ == State::kProbing; }
  std::optional<TerminalProfile> profile() const { return profile_; }
  // Why the profile is what it is, for the sysop: the terminal type, the
  // cursor report, no answer.
  const std::string& reason() const { return reason_; }
  // When step has work to do; UINT64_MAX once the profile is chosen.
  uint64_t due_ns() const { return profile_ ? UINT64_MAX : deadline_ns_; }

 private:
  enum class State { kAwaitingType, kProbing, kDone };
  void probe(uint64_t now_ns, std::string& out);
  void settle(TerminalProfile profile, std::string& out, std::string reason);

  State state_ = State::kAwaitingType;
  uint64_t deadline_ns_;
  std::optional<TerminalProfile> profile_;
  std::string reason_;
  std::string unknown_type_;  // a terminal type given that names no profile
};

}  // namespace host
