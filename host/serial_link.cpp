#include "host/serial_link.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <cstring>
#include <stdexcept>

namespace host {

std::unique_ptr<SerialLink> SerialLink::open(const std::string& device) {
  UniqueFd fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) throw std::runtime_error(device + ": " + std::strerror(errno));
  termios saved{};
  if (::tcgetattr(fd.get(), &saved) != 0) {
    throw std::runtime_error(device + ": not a serial port: " + std::strerror(errno));
  }
  termios raw = saved;
  ::cfmakeraw(&raw);              // keeps the speed as found
  raw.c_cflag |= CLOCAL | CREAD;  // the door watches DCD itself
  raw.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(fd.get(), TCSANOW, &raw);
  return std::unique_ptr<SerialLink>(new SerialLink(std::move(fd), saved));
}

SerialLink::SerialLink(UniqueFd fd, const termios& saved)
    : FdLink(fd.get(), fd.get(), Protocol::kRaw), fd_(std::move(fd)), saved_(saved) {
  read_lines();
}

SerialLink::~SerialLink() {
  drain(2000);
  ::tcsetattr(fd_.get(), TCSADRAIN, &saved_);
}

void SerialLink::set_modem_control(bool dtr, bool rts) {
  int set = 0, clear = 0;
  (dtr ? set : clear) |= TIOCM_DTR;
  (rts ? set : clear) |= TIOCM_RTS;
  if (set) ::ioctl(fd_.get(), TIOCMBIS, &set);
  if (clear) ::ioctl(fd_.get(), TIOCMBIC, &clear);
  read_lines();
}

// The lines are read once per pump, not on every MSR access.
void SerialLink::read_lines() {
  int lines = 0;
  if (::ioctl(fd_.get(), TIOCMGET, &lines) != 0) return;
  status_.cts = lines & TIOCM_CTS;
  status_.dsr = lines & TIOCM_DSR;
  status_.ri = lines & TIOCM_RI;
  status_.dcd = lines & TIOCM_CD;
}

void SerialLink::pump() {
  FdLink::pump();
  read_lines();
}

}  // namespace host
