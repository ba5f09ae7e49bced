// A real serial port: raw mode at the speed the BBS left it, DTR and RTS set
// through the modem-control lines, DCD and CTS read from them.
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "host/fd_link.h"
#include "host/unique_fd.h"

namespace host {

class SerialLink final : public FdLink {
 public:
  // Opens `device`; throws std::runtime_error with the reason on failure.
  static std::unique_ptr<SerialLink> open(const std::string& device);
  ~SerialLink() override;

  void set_modem_control(bool dtr, bool rts) override;
  ModemStatus modem_status() const override;
  void pump() override;

 private:
  SerialLink(UniqueFd fd, const termios& saved);
  void read_lines();

  UniqueFd fd_;
  termios saved_{};
  ModemStatus status_;
  size_t backlog_limit_ = 0;  // bytes past the UART that hold CTS off
  size_t kernel_queued_ = 0;  // the kernel's output queue, at the last pump
};

}  // namespace host
