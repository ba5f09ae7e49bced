#include "host/link/terminal_link.h"

#include <algorithm>

#include "host/system/deadline.h"

namespace host {

TerminalLink::TerminalLink(std::unique_ptr<Link> line, TerminalSetting setting, const Clock& clock,
                           Note note)
    : line_(std::move(line)), clock_(clock), note_(std::move(note)) {
  if (setting.automatic) {
    chooser_.emplace(clock_.now_ns());
    choose();
  } else {
    settle(setting.profile);
  }
}

uint8_t TerminalLink::read_byte() {
  if (input_.empty()) return 0;
  const uint8_t byte = input_.front();
  input_.pop_front();
  if (input_.empty()) take_input();  // what the line held back while this was full
  return byte;
}

// Nothing of the door's goes out before the profile is chosen.
bool TerminalLink::writable() const {
  return profile_ && control_.empty() && staged_from_ == staged_to_ && line_->writable();
}

size_t TerminalLink::write_bytes(const uint8_t* bytes, size_t count) {
  if (!profile_ || !flush()) return 0;
  if (!encoder_) return line_->write_bytes(bytes, count);  // ansi: the door's bytes as they are
  size_t taken = 0;
  while (taken < count) {
    // Plain text goes to the line as it is, without a copy.
    if (const size_t plain = encoder_->unchanged_prefix(bytes + taken, count - taken)) {
      const size_t sent = line_->write_bytes(bytes + taken, plain);
      taken += sent;
      if (sent < plain) break;
      continue;
    }
    size_t produced = 0;
    taken += encoder_->encode(bytes + taken, count - taken, staged_.data(), kStaging, produced);
    staged_from_ = 0;
    staged_to_ = produced;
    if (!flush()) break;
  }
  return taken;
}

// The driver holds its output, as for a modem not yet ready, while the
// profile is being chosen.
ModemStatus TerminalLink::modem_status() const {
  ModemStatus status = line_->modem_status();
  if (!profile_) status.cts = false;
  return status;
}

void TerminalLink::pump() {
  line_->pump();
  take_input();
  choose();
  flush();
}

// A link that must let its output go (the program ends) does not wait for
// the choice: the door's bytes go out as they are.
void TerminalLink::drain(int timeout_ms) {
  if (timeout_ms > 0 && chooser_ && !profile_) {
    chooser_->give_up(control_);
    take_choice();
  }
  const Deadline deadline(timeout_ms);
  if (!flush()) {
    line_->drain(timeout_ms);
    flush();
  }
  line_->drain(deadline.left_ms());
}

uint64_t TerminalLink::due_ns() const {
  uint64_t due = std::min(decoder_.due_ns(), line_->due_ns());
  if (chooser_ && !profile_) due = std::min(due, chooser_->due_ns());
  return due;
}

void TerminalLink::take_input() {
  const uint64_t now = clock_.now_ns();
  std::string keys;
  while (input_.size() + keys.size() < kInputLimit && line_->readable() > 0) {
    decoder_.feed(line_->read_byte(), now, keys);
  }
  decoder_.expire(now, keys);
  input_.insert(input_.end(), keys.begin(), keys.end());
  const auto report = decoder_.take_cursor_report();
  if (report && chooser_ && !profile_) {
    chooser_->cursor_report(report->row, report->column, control_);
    take_choice();
  }
}

void TerminalLink::choose() {
  if (!chooser_ || profile_) return;
  chooser_->step(clock_.now_ns(), line_->peer_terminal(), control_);
  take_choice();
  flush();
}

void TerminalLink::take_choice() {
  const auto chosen = chooser_->profile();
  if (!chosen) return;
  settle(*chosen);
  if (note_) {
    note_(std::string("caller's terminal: ") + profile_name(*chosen) + ", " + chooser_->reason());
  }
}

void TerminalLink::settle(TerminalProfile profile) {
  profile_ = profile;
  decoder_.set_utf8(profile == TerminalProfile::kUtf8);
  if (profile == TerminalProfile::kUtf8) encoder_.emplace();
}

bool TerminalLink::flush() {
  if (!control_.empty()) {
    const size_t n =
        line_->write_bytes(reinterpret_cast<const uint8_t*>(control_.data()), control_.size());
    control_.erase(0, n);
    if (!control_.empty()) return false;
  }
  if (staged_from_ < staged_to_) {
    staged_from_ += line_->write_bytes(staged_.data() + staged_from_, staged_to_ - staged_from_);
  }
  return staged_from_ == staged_to_;
}

}  // namespace host
