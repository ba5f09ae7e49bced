// The caller's terminal between the UART and any link: the chosen profile's
// output (unchanged for ansi, UTF-8 for utf8), today's terminals' keys turned
// into what the door reads, and, when the door is to choose, the profile
// settled before the door's first byte goes out.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/link/input_decoder.h"
#include "host/link/link.h"
#include "host/link/terminal_profile.h"
#include "host/link/utf8_encoder.h"
#include "host/system/clock.h"

namespace host {

class TerminalLink final : public Link {
 public:
  // Keys decoded and waiting for the UART; the line is read no further
  // while this many wait.
  static constexpr size_t kInputLimit = 4096;

  // A line for the sysop's log: the profile the door chose and why.
  using Note = std::function<void(const std::string&)>;

  TerminalLink(std::unique_ptr<Link> line, TerminalSetting setting, const Clock& clock,
               Note note = {});

  size_t readable() const override { return input_.size(); }
  uint8_t read_byte() override;
  bool writable() const override;
  void write_byte(uint8_t byte) override { write_bytes(&byte, 1); }
  size_t write_bytes(const uint8_t* bytes, size_t count) override;
  void set_modem_control(bool dtr, bool rts) override { line_->set_modem_control(dtr, rts); }
  ModemStatus modem_status() const override;
  bool caller_gone() const override { return line_->caller_gone(); }
  void pump() override;
  void drain(int timeout_ms) override;
  void add_poll_fds(std::vector<pollfd>& fds) const override { line_->add_poll_fds(fds); }
  uint64_t due_ns() const override;
  std::optional<PeerTerminal> peer_terminal() const override { return line_->peer_terminal(); }
  void suspend() override { line_->suspend(); }
  void resume() override { line_->resume(); }

  // The profile in use; nullopt while it is being chosen.
  std::optional<TerminalProfile> profile() const { return profile_; }

 private:
  static constexpr size_t kStaging = 512;

  void take_input();
  void choose();
  void settle(TerminalProfile profile);
  // Settles on what the chooser chose, once it has, and tells the sysop.
  void take_choice();
  // Hands what waits (the probe's bytes, encoded output) to the line;
  // whether nothing waits any more.
  bool flush();

  std::unique_ptr<Link> line_;
  const Clock& clock_;
  Note note_;
  std::optional<ProfileChooser> chooser_;
  std::optional<TerminalProfile> profile_;
  InputDecoder decoder_;
  std::optional<Utf8Encoder> encoder_;  // the utf8 profile's
  std::deque<uint8_t> input_;
  std::string control_;  // the probe's bytes, not yet taken by the line
  std::array<uint8_t, kStaging + Utf8Encoder::kMaxExpansion> staged_{};
  size_t staged_from_ = 0, staged_to_ = 0;
};

}  // namespace host
