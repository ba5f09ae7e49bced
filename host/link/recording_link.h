// The caller's link with a session recorder beside it: every byte and key
// passes through unchanged, and the recorder is given what the caller was
// sent and the keys the door read.
#pragma once

#include <memory>

#include "host/link/link.h"
#include "host/link/session_recorder.h"

namespace host {

class RecordingLink final : public Link {
 public:
  RecordingLink(std::unique_ptr<Link> line, UniqueFd file, SessionRecorder::Settings settings,
                const Clock& clock, SessionRecorder::Log log);

  size_t readable() const override { return line_->readable(); }
  uint8_t read_byte() override {
    const uint8_t key = line_->read_byte();
    recorder_.input(key);
    return key;
  }
  bool writable() const override { return line_->writable(); }
  void write_byte(uint8_t byte) override {
    line_->write_byte(byte);
    recorder_.output(&byte, 1);
  }
  // Only what the line took was sent.
  size_t write_bytes(const uint8_t* bytes, size_t count) override {
    const size_t taken = line_->write_bytes(bytes, count);
    if (taken > 0) recorder_.output(bytes, taken);
    return taken;
  }
  void set_modem_control(bool dtr, bool rts) override { line_->set_modem_control(dtr, rts); }
  ModemStatus modem_status() const override { return line_->modem_status(); }
  bool caller_gone() const override { return line_->caller_gone(); }
  void pump() override { line_->pump(); }
  // The machine drains before it waits: the recording's moment to write.
  void drain(int timeout_ms) override {
    recorder_.pause();
    line_->drain(timeout_ms);
  }
  void add_poll_fds(std::vector<pollfd>& fds) const override { line_->add_poll_fds(fds); }
  uint64_t due_ns() const override { return line_->due_ns(); }
  std::optional<PeerTerminal> peer_terminal() const override { return line_->peer_terminal(); }
  void suspend() override { line_->suspend(); }
  void resume() override { line_->resume(); }

 private:
  std::unique_ptr<Link> line_;
  SessionRecorder recorder_;  // after the line, which it asks for the terminal type
};

}  // namespace host
