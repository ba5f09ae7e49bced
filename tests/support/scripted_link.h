// A link for tests: bytes the caller "sends" are queued by hand, bytes sent
// to the caller are collected, and the modem lines are set at will.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "host/link/link.h"

namespace testing_support {

class ScriptedLink final : public host::Link {
 public:
  // What the caller types.
  void send(std::string_view bytes) {
    for (char c : bytes) incoming_.push_back(static_cast<uint8_t>(c));
  }
  // Everything the caller has received so far; take_output also forgets it.
  const std::string& output() const { return output_; }
  std::string take_output() { return std::exchange(output_, std::string()); }

  void set_dcd(bool on) { status_.dcd = on; }
  void set_cts(bool on) { status_.cts = on; }
  void set_ri(bool on) { status_.ri = on; }
  void set_dsr(bool on) { status_.dsr = on; }
  void hang_up() { status_.dcd = false; }
  // The caller closes the line of a link without a modem: gone for good.
  void close_line() {
    status_.dcd = false;
    caller_gone_ = true;
  }
  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }
  int dtr_drops() const { return dtr_drops_; }

  // A caller's terminal that stops sending on XOFF until XON.
  void set_obeys_xoff(bool obeys) { obeys_xoff_ = obeys; }

  // Called with everything received so far after each byte the caller gets:
  // a caller who reacts to what is on the screen.
  void set_watcher(std::function<void(const std::string&)> watcher) {
    watcher_ = std::move(watcher);
  }

  // A slow line: at most `bytes` are taken per pump (-1: no limit).
  void set_bytes_per_pump(int bytes) {
    bytes_per_pump_ = bytes;
    budget_ = bytes;
  }

  size_t readable() const override { return held_by_xoff_ ? 0 : incoming_.size(); }
  uint8_t read_byte() override {
    const uint8_t b = incoming_.front();
    incoming_.pop_front();
    return b;
  }
  bool writable() const override { return budget_ != 0; }
  void write_byte(uint8_t byte) override {
    if (obeys_xoff_ && (byte == 0x13 || byte == 0x11)) held_by_xoff_ = byte == 0x13;
    output_.push_back(static_cast<char>(byte));
    if (budget_ > 0) --budget_;
    if (watcher_) watcher_(output_);
  }
  void set_modem_control(bool dtr, bool rts) override {
    if (dtr_ && !dtr) ++dtr_drops_;
    dtr_ = dtr;
    rts_ = rts;
  }
  // Like a modem, CTS drops before the line is too full to take a FIFO load.
  host::ModemStatus modem_status() const override {
    host::ModemStatus status = status_;
    if (budget_ >= 0 && budget_ < kCtsMargin) status.cts = false;
    return status;
  }
  bool caller_gone() const override { return caller_gone_; }
  void pump() override { budget_ = bytes_per_pump_; }
  void drain(int) override {}
  void add_poll_fds(std::vector<pollfd>&) const override {}

 private:
  static constexpr int kCtsMargin = 16;

  std::deque<uint8_t> incoming_;
  std::string output_;
  host::ModemStatus status_{true, true, false, true};
  bool dtr_ = true;
  bool rts_ = true;
  int dtr_drops_ = 0;
  std::function<void(const std::string&)> watcher_;
  bool obeys_xoff_ = false;
  bool held_by_xoff_ = false;
  bool caller_gone_ = false;
  int bytes_per_pump_ = -1;
  int budget_ = -1;
};

}  // namespace testing_support
