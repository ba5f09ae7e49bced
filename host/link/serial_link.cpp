#include "host/link/serial_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "host/system/fd.h"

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

std::unique_ptr<SerialLink> SerialLink::open(const std::string& device, Carrier carrier,
                                             Note note) {
  UniqueFd fd(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) throw std::runtime_error(device + ": " + std::strerror(errno));
  return in_raw_mode(std::move(fd), device, carrier, std::move(note));
}

// A shell started by the sysop must not inherit the caller's line.
std::unique_ptr<SerialLink> SerialLink::adopt(int fd, Carrier carrier, Note note) {
  const std::string name = "handle " + std::to_string(fd);
  if (::fcntl(fd, F_GETFD) < 0) throw std::runtime_error(name + ": " + std::strerror(errno));
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return in_raw_mode(UniqueFd(fd), name, carrier, std::move(note));
}

std::unique_ptr<SerialLink> SerialLink::in_raw_mode(UniqueFd fd, std::string name, Carrier carrier,
                                                    Note note) {
  termios saved{};
  if (::tcgetattr(fd.get(), &saved) != 0) {
    throw std::runtime_error(name + ": not a serial port: " + std::strerror(errno));
  }
  termios raw = saved;
  ::cfmakeraw(&raw);              // keeps the speed as found
  raw.c_cflag |= CLOCAL | CREAD;  // the door watches DCD itself
  raw.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  // With VMIN 0 a read with nothing to read gives 0, which reads as the end
  // of the line; with VMIN 1 the non-blocking read says "nothing yet".
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  retry_on_eintr([&] { return ::tcsetattr(fd.get(), TCSANOW, &raw); });
  auto link = std::unique_ptr<SerialLink>(
      new SerialLink(std::move(fd), std::move(name), carrier, std::move(note)));
  link->saved_ = saved;
  link->raw_ = raw;
  return link;
}

SerialLink::SerialLink(UniqueFd fd, std::string name, Carrier carrier, Note note)
    : SerialPortFd{std::move(fd)},
      FdLink(fd_.get(), fd_.get(), Protocol::kRaw),
      name_(std::move(name)),
      carrier_(carrier),
      note_(std::move(note)) {
  backlog_limit_ = backlog_limit(fd_.get());
  read_lines();
}

// The port sends what the kernel still holds while it keeps moving; a line
// that takes nothing (CTS held off, a caller who stopped reading) does not
// keep the door, and what is left is dropped. TCSADRAIN could wait for ever.
// Only a queue that stalled is flushed: on a pseudo-terminal, whose queue
// always reads as empty, a flush would throw away what the other end has
// not read yet.
void SerialLink::let_kernel_queue_go() {
  int left = 0;
  int waited_ms = 0;
  while (::ioctl(fd_.get(), TIOCOUTQ, &left) == 0 && left > 0) {
    if (waited_ms >= kKernelStallMs) {
      ::tcflush(fd_.get(), TCOFLUSH);
      return;
    }
    ::poll(nullptr, 0, kKernelPollMs);
    int now = 0;
    if (::ioctl(fd_.get(), TIOCOUTQ, &now) != 0) return;
    waited_ms = now < left ? 0 : waited_ms + kKernelPollMs;
  }
}

// Whoever ends the link has already given its buffer the time it may take.
SerialLink::~SerialLink() {
  drain(0);
  let_kernel_queue_go();
  retry_on_eintr([&] { return ::tcsetattr(fd_.get(), TCSANOW, &saved_); });
}

// The port's mode as the BBS left it while the process is stopped, and raw
// again once it continues.
void SerialLink::suspend() {
  FdLink::suspend();
  retry_on_eintr([&] { return ::tcsetattr(fd_.get(), TCSANOW, &saved_); });
}

void SerialLink::resume() {
  retry_on_eintr([&] { return ::tcsetattr(fd_.get(), TCSANOW, &raw_); });
  FdLink::resume();
}

void SerialLink::set_modem_control(bool dtr, bool rts) {
  int set = 0, clear = 0;
  (dtr ? set : clear) |= TIOCM_DTR;
  (rts ? set : clear) |= TIOCM_RTS;
  if (set) ::ioctl(fd_.get(), TIOCMBIS, &set);
  if (clear) ::ioctl(fd_.get(), TIOCMBIC, &clear);
  read_lines();
}

// The lines are read once per pump, not on every MSR access. Lines that are
// not consulted give a carrier while the line is open, and clear to send.
void SerialLink::read_lines() {
  int lines = 0;
  const bool consulted = carrier_ == Carrier::kDetect && ::ioctl(fd_.get(), TIOCMGET, &lines) == 0;
  tell_how_the_carrier_counts(consulted);
  status_.cts = consulted ? (lines & TIOCM_CTS) != 0 : true;
  status_.dsr = consulted ? (lines & TIOCM_DSR) != 0 : true;
  status_.ri = consulted && (lines & TIOCM_RI) != 0;
  status_.dcd = consulted ? (lines & TIOCM_CD) != 0 : connected();
}

// Said once, when the line opens; a line that has gone says nothing of it.
void SerialLink::tell_how_the_carrier_counts(bool lines_consulted) {
  if (told_carrier_ || lines_consulted || line_closed()) return;
  told_carrier_ = true;
  if (!note_) return;
  if (carrier_ == Carrier::kIgnore) {
    note_(name_ +
          ": NODESEEK_CARRIER=ignore: the modem lines are not read; the carrier counts as present "
          "while the line is open");
  } else {
    note_(name_ + ": the modem lines cannot be read; the carrier counts as present");
  }
}

void SerialLink::pump() {
  FdLink::pump();
  if (line_closed() && !told_gone_) {
    told_gone_ = true;
    if (note_) note_(name_ + ": the line has hung up, or its device has gone");
  }
  read_lines();
  int queued = 0;
  const bool known = ::ioctl(fd_.get(), TIOCOUTQ, &queued) == 0 && queued > 0;
  kernel_queued_ = known ? static_cast<size_t>(queued) : 0;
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
