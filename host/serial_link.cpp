#include "host/serial_link.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {

// About a second of the line's output, at 10 bits a character, and never
// less than a UART FIFO's worth. Speeds the table does not know count as
// fast ones.
size_t backlog_limit(int fd) {
  constexpr struct {
    speed_t speed;
    size_t bps;
  } kSpeeds[] = {{B300, 300},     {B600, 600},       {B1200, 1200},    {B2400, 2400},
                 {B4800, 4800},   {B9600, 9600},     {B19200, 19200},  {B38400, 38400},
                 {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};
  termios now{};
  size_t bps = 115200;
  if (::tcgetattr(fd, &now) == 0) {
    for (const auto& known : kSpeeds) {
      if (known.speed == ::cfgetospeed(&now)) bps = known.bps;
    }
  }
  return std::max<size_t>(bps / 10, 16);
}

}  // namespace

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
  backlog_limit_ = backlog_limit(fd_.get());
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
  int queued = 0;
  kernel_queued_ = ::ioctl(fd_.get(), TIOCOUTQ, &queued) == 0 && queued > 0 ? queued : 0;
}

// What was handed to the link waits in its buffer and in the kernel's
// before the port sends it. CTS drops while more than about a second of it
// waits, as a modem holds CTS off while its own buffer is full, so that the
// caller's Ctrl-S and Ctrl-K act on what is still in the driver's queue
// instead of a backlog that would take tens of seconds to send.
ModemStatus SerialLink::modem_status() const {
  ModemStatus status = status_;
  if (output_buffered() + kernel_queued_ > backlog_limit_) status.cts = false;
  return status;
}

}  // namespace host
