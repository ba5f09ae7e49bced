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
  ModemStatus modem_status() const override { return status_; }
  void pump() override;

 private:
  SerialLink(UniqueFd fd, const termios& saved);
  void read_lines();

  UniqueFd fd_;
  termios saved_{};
  ModemStatus status_;
};

}  // namespace host
