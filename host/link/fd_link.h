// A link over host file descriptors, with small buffers both ways, so that a
// backlog of output waits in the driver's queue rather than here. Output is
// batched into large host writes.
#pragma once

#include <fcntl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/link/link.h"
#include "host/link/telnet.h"
#include "host/system/raw_terminal.h"

namespace host {

// Puts a descriptor in non-blocking mode and gives it back as it was found.
class NonBlockingGuard {
 public:
  explicit NonBlockingGuard(int fd);
  ~NonBlockingGuard();
  // The flags as found for a while, and non-blocking again.
  void suspend();
  void resume();
  NonBlockingGuard(const NonBlockingGuard&) = delete;
  NonBlockingGuard& operator=(const NonBlockingGuard&) = delete;

 private:
  int fd_;
  int saved_flags_;
};

class FdLink : public Link {
 public:
  static constexpr size_t kBufferSize = 4096;
  // CTS drops while less than this much room is left, more than a UART
  // FIFO can hold, so that a driver that watches CTS never finds the link
  // unable to take what it already handed the UART.
  static constexpr size_t kCtsMargin = 256;

  enum class Protocol { kRaw, kTelnet };

  FdLink(int in_fd, int out_fd, Protocol protocol);
  ~FdLink() override;

  size_t readable() const override { return rx_count_; }
  uint8_t read_byte() override;
  bool writable() const override { return hung_up_ || tx_size_ < kBufferSize; }
  void write_byte(uint8_t byte) override;
  size_t write_bytes(const uint8_t* bytes, size_t count) override;
  void pump() override;
  void drain(int timeout_ms) override;
  void add_poll_fds(std::vector<pollfd>& fds) const override;
  std::optional<PeerTerminal> peer_terminal() const override;
  void suspend() override;
  void resume() override;

  // Opens the telnet negotiation: the door's offers and requests go out
  // ahead of anything else.
  void start_telnet();

 protected:
  // The caller is gone: nothing more is read, what is sent is dropped.
  void hang_up();
  bool connected() const { return !line_closed() && !hung_up_; }
  // The other end closed the line: end of input, or output refused.
  bool line_closed() const { return input_closed_ || output_failed_; }
  bool output_backlogged() const { return tx_size_ + kCtsMargin > kBufferSize; }
  // Bytes for the caller still in this link's buffer.
  size_t output_buffered() const { return tx_size_; }
  int in_fd() const { return in_fd_; }
  int out_fd() const { return out_fd_; }

 private:
  void read_some();
  void write_some();
  size_t write_telnet_bytes(const uint8_t* bytes, size_t count);
  void store(uint8_t byte);
  // Moves the telnet answers owed to the client into the output buffer;
  // whether any moved.
  bool queue_replies();

  int in_fd_;
  int out_fd_;
  Protocol protocol_;
  NonBlockingGuard in_guard_;
  NonBlockingGuard out_guard_;
  TelnetDecoder telnet_;
  std::array<uint8_t, kBufferSize> rx_{};
  size_t rx_head_ = 0;
  size_t rx_count_ = 0;
  // One more for a doubled 0xFF, and room for telnet answers behind a full
  // buffer of data.
  std::array<uint8_t, kBufferSize + 1 + TelnetDecoder::kMaxReplies> tx_{};
  size_t tx_size_ = 0;
  bool input_closed_ = false;
  bool output_failed_ = false;
  bool hung_up_ = false;
};

// Every link that is not a serial port is a virtual modem: DCD is on while
// the peer is connected, CTS while the host takes writes, DSR never (no data
// set stands behind it), and dropping DTR hangs up for good.
class ModemLink final : public FdLink {
 public:
  // `terminal`, when given, keeps the caller's terminal in raw mode for as
  // long as the link lives.
  ModemLink(int in_fd, int out_fd, Protocol protocol, bool is_socket,
            std::unique_ptr<RawTerminal> terminal = nullptr);

  void set_modem_control(bool dtr, bool rts) override;
  ModemStatus modem_status() const override;
  // The caller closed the line; a hang-up by the door (DTR dropped) is not
  // the caller leaving.
  bool caller_gone() const override { return line_closed(); }
  void suspend() override;
  void resume() override;

 private:
  std::unique_ptr<RawTerminal> terminal_;
  bool is_socket_;
  bool dtr_ = true;
};

}  // namespace host
