// The line side of a serial port: whatever carries the caller's bytes.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct ModemStatus {
  bool cts = false, dsr = false, ri = false, dcd = false;
  bool operator==(const ModemStatus&) const = default;
};

// What the caller's client has told of its terminal (a telnet client can).
struct PeerTerminal {
  bool type_settled = false;       // the type is known, or will never come
  std::string type;                // empty when the client refused or gave none
  uint16_t columns = 0, rows = 0;  // 0 until the client tells its window size
};

class Link {
 public:
  virtual ~Link() = default;

  // Bytes from the caller that the link holds, ready for the UART.
  virtual size_t readable() const = 0;
  virtual uint8_t read_byte() = 0;
  // Whether the link can take one more byte for the caller now.
  virtual bool writable() const = 0;
  virtual void write_byte(uint8_t byte) = 0;
  // Takes as many of `count` bytes as there is room for; gives how many.
  virtual size_t write_bytes(const uint8_t* bytes, size_t count) {
    size_t taken = 0;
    while (taken < count && writable()) write_byte(bytes[taken++]);
    return taken;
  }

  virtual void set_modem_control(bool dtr, bool rts) = 0;
  virtual ModemStatus modem_status() const = 0;
  // Whether the caller has gone for good from a line without a modem (the
  // socket or pipe closed): nothing can bring the carrier back. A serial
  // line's carrier is the modem's to judge, and this stays false there.
  virtual bool caller_gone() const { return false; }

  // Moves bytes between the link's buffers and the host without blocking.
  virtual void pump() = 0;
  // Hands buffered output to the host, waiting at most `timeout_ms` for room.
  virtual void drain(int timeout_ms) = 0;
  // Descriptors the machine waits on while idle.
  virtual void add_poll_fds(std::vector<pollfd>& fds) const = 0;
  // The time, on the machine's clock, at which the link has work of its own
  // to do in pump() without anything arriving (a held key sequence to give
  // up on, say); UINT64_MAX when it has none.
  virtual uint64_t due_ns() const { return UINT64_MAX; }

  // What the caller's client has told of its terminal; nullopt on a link
  // that has no way to ask.
  virtual std::optional<PeerTerminal> peer_terminal() const { return std::nullopt; }

  // Before the process stops for job control, the modes the link set on the
  // host's descriptors (a terminal's raw mode, non-blocking flags) are given
  // back as found; once it continues they are set again, since the shell
  // that stopped and continued it has reset them meanwhile.
  virtual void suspend() {}
  virtual void resume() {}
};

}  // namespace host
