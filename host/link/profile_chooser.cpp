#include "host/link/profile_chooser.h"

namespace host {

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
          return;
        }
        probe(now_ns, out);
      } else if (!peer || now_ns >= deadline_ns_) {
        probe(now_ns, out);
      }
      return;
    case State::kProbing:
      if (now_ns >= deadline_ns_) settle(TerminalProfile::kAnsi, out);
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
  settle(column == kUtf8Column ? TerminalProfile::kUtf8 : TerminalProfile::kAnsi, out);
}

void ProfileChooser::give_up(std::string& out) {
  if (state_ == State::kProbing) {
    settle(TerminalProfile::kAnsi, out);
  } else if (state_ == State::kAwaitingType) {
    state_ = State::kDone;
    profile_ = TerminalProfile::kAnsi;
  }
}

void ProfileChooser::settle(TerminalProfile profile, std::string& out) {
  out += kErase;
  state_ = State::kDone;
  profile_ = profile;
}

}  // namespace host
