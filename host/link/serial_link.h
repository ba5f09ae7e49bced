// A real serial port: raw mode at the speed the BBS left it, DTR and RTS set
// through the modem-control lines, DCD and CTS read from them. Where the
// lines cannot be read (a pseudo-terminal), or are not to be, the carrier is
// present for as long as the line is open, and the line is clear to send.
#pragma once

#include <termios.h>

#include <functional>
#include <memory>
#include <string>

#include "host/link/fd_link.h"
#include "host/system/fd.h"

namespace host {

// The port's descriptor, held in a base of its own so that it closes only
// after the link has given the descriptor's flags back: an inherited one is
// shared with the BBS.
struct SerialPortFd {
  UniqueFd fd_;
};

class SerialLink final : private SerialPortFd, public FdLink {
 public:
  // kDetect reads DCD and CTS; kIgnore does not consult the modem lines (a
  // three-wire cable, where they float).
  enum class Carrier { kDetect, kIgnore };
  // A line for the sysop's log; said once.
  using Note = std::function<void(const std::string&)>;

  // Opens `device`; throws std::runtime_error with the reason on failure.
  static std::unique_ptr<SerialLink> open(const std::string& device,
                                          Carrier carrier = Carrier::kDetect, Note note = {});
  // Takes over an open serial device the BBS handed down as `fd`; throws
  // std::runtime_error when it is none.
  static std::unique_ptr<SerialLink> adopt(int fd, Carrier carrier = Carrier::kDetect,
                                           Note note = {});
  ~SerialLink() override;

  void set_modem_control(bool dtr, bool rts) override;
  ModemStatus modem_status() const override;
  // The host reports the line gone (a hang-up, EIO, POLLHUP or POLLERR on
  // the device): no modem answers there any more, so it is a closed line,
  // as a socket's end is, whatever the modem lines said last.
  bool caller_gone() const override { return line_closed(); }
  void pump() override;
  void suspend() override;
  void resume() override;

 private:
  SerialLink(UniqueFd fd, std::string name, Carrier carrier, Note note);
  static std::unique_ptr<SerialLink> in_raw_mode(UniqueFd fd, std::string name, Carrier carrier,
                                                 Note note);
  void read_lines();
  void tell_how_the_carrier_counts(bool lines_consulted);
  void let_kernel_queue_go();

  // How long the kernel's output queue may stand still at the end, and how
  // often it is looked at meanwhile.
  static constexpr int kKernelStallMs = 500;
  static constexpr int kKernelPollMs = 20;

  std::string name_;
  Carrier carrier_;
  Note note_;
  termios saved_{};
  termios raw_{};
  ModemStatus status_;
  size_t backlog_limit_ = 0;   // bytes past the UART that hold CTS off
  size_t kernel_queued_ = 0;   // the kernel's output queue, at the last pump
  bool told_carrier_ = false;  // the log has heard how the carrier counts
  bool told_gone_ = false;
};

}  // namespace host
