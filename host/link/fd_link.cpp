#include "host/link/fd_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/system/deadline.h"
#include "host/system/fd.h"

namespace host {

NonBlockingGuard::NonBlockingGuard(int fd) : fd_(fd), saved_flags_(::fcntl(fd, F_GETFL)) {
  resume();
}

NonBlockingGuard::~NonBlockingGuard() {
  suspend();
}

void NonBlockingGuard::suspend() {
  if (saved_flags_ >= 0) ::fcntl(fd_, F_SETFL, saved_flags_);
}

void NonBlockingGuard::resume() {
  if (saved_flags_ >= 0) ::fcntl(fd_, F_SETFL, saved_flags_ | O_NONBLOCK);
}

FdLink::FdLink(int in_fd, int out_fd, Protocol protocol)
    : in_fd_(in_fd), out_fd_(out_fd), protocol_(protocol), in_guard_(in_fd), out_guard_(out_fd) {}

FdLink::~FdLink() = default;

uint8_t FdLink::read_byte() {
  if (rx_count_ == 0) return 0;
  const uint8_t b = rx_[rx_head_];
  rx_head_ = (rx_head_ + 1) % kBufferSize;
  --rx_count_;
  return b;
}

void FdLink::store(uint8_t byte) {
  rx_[(rx_head_ + rx_count_) % kBufferSize] = byte;
  ++rx_count_;
}

void FdLink::write_byte(uint8_t byte) {
  if (hung_up_ || output_failed_) return;  // the modem takes it; the caller never sees it
  tx_[tx_size_++] = byte;
  if (protocol_ == Protocol::kTelnet && byte == telnet::kIac) tx_[tx_size_++] = byte;
  if (output_backlogged()) write_some();
}

size_t FdLink::write_bytes(const uint8_t* bytes, size_t count) {
  if (hung_up_ || output_failed_) return count;
  if (protocol_ == Protocol::kTelnet) return write_telnet_bytes(bytes, count);
  size_t taken = 0;
  while (taken < count && tx_size_ < kBufferSize) {
    const size_t n = std::min(count - taken, kBufferSize - tx_size_);
    std::memcpy(tx_.data() + tx_size_, bytes + taken, n);
    tx_size_ += n;
    taken += n;
    if (output_backlogged()) write_some();
  }
  return taken;
}

// Runs of bytes are copied whole, each ending at an IAC, which is then
// doubled; the buffer's spare byte has room for that.
size_t FdLink::write_telnet_bytes(const uint8_t* bytes, size_t count) {
  size_t taken = 0;
  while (taken < count && tx_size_ < kBufferSize) {
    size_t n = std::min(count - taken, kBufferSize - tx_size_);
    const void* iac = std::memchr(bytes + taken, telnet::kIac, n);
    if (iac) n = static_cast<size_t>(static_cast<const uint8_t*>(iac) - (bytes + taken)) + 1;
    std::memcpy(tx_.data() + tx_size_, bytes + taken, n);
    tx_size_ += n;
    taken += n;
    if (iac) tx_[tx_size_++] = telnet::kIac;
    if (output_backlogged()) write_some();
  }
  return taken;
}

void FdLink::pump() {
  write_some();
  read_some();
  if (queue_replies()) write_some();
}

void FdLink::start_telnet() {
  if (protocol_ != Protocol::kTelnet) return;
  telnet_.start();
  if (queue_replies()) write_some();
}

bool FdLink::queue_replies() {
  std::string& replies = telnet_.replies();
  if (replies.empty()) return false;
  if (hung_up_ || output_failed_) {
    replies.clear();
    return false;
  }
  if (tx_size_ + replies.size() > tx_.size()) return false;  // they wait, bounded, for room
  std::memcpy(tx_.data() + tx_size_, replies.data(), replies.size());
  tx_size_ += replies.size();
  replies.clear();
  return true;
}

std::optional<PeerTerminal> FdLink::peer_terminal() const {
  if (protocol_ != Protocol::kTelnet) return std::nullopt;
  return telnet_.terminal();
}

// Reads only what the buffer can hold (a telnet command may take a little
// room it then does not use).
void FdLink::read_some() {
  if (input_closed_ || hung_up_) return;
  uint8_t chunk[kBufferSize];
  const size_t room = kBufferSize - rx_count_;
  if (room == 0) return;
  const ssize_t n = retry_on_eintr([&] { return ::read(in_fd_, chunk, room); });
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
    input_closed_ = true;
    return;
  }
  for (ssize_t i = 0; i < n; ++i) {
    if (protocol_ == Protocol::kTelnet) {
      if (auto data = telnet_.feed(chunk[i])) store(*data);
    } else {
      store(chunk[i]);
    }
  }
}

void FdLink::write_some() {
  if (tx_size_ == 0 || output_failed_) return;
  size_t done = 0;
  while (done < tx_size_) {
    const ssize_t n =
        retry_on_eintr([&] { return ::write(out_fd_, tx_.data() + done, tx_size_ - done); });
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    output_failed_ = true;  // EPIPE, ECONNRESET, EIO: the caller is gone
    tx_size_ = 0;
    return;
  }
  std::memmove(tx_.data(), tx_.data() + done, tx_size_ - done);
  tx_size_ -= done;
}

// The bound is for the whole drain: a peer that takes a few bytes now and
// then (a TCP window opening a little at a time) does not stretch it.
void FdLink::drain(int timeout_ms) {
  if (tx_size_ == 0 || output_failed_) return;
  const Deadline deadline(timeout_ms);
  while (tx_size_ > 0 && !output_failed_) {
    pollfd pfd{out_fd_, POLLOUT, 0};
    if (retry_on_eintr([&] { return ::poll(&pfd, 1, deadline.left_ms()); }) <= 0) return;
    write_some();
  }
}

// Undone in the opposite order: on one descriptor both ways, the output's
// guard found the flags the input's had set.
void FdLink::suspend() {
  out_guard_.suspend();
  in_guard_.suspend();
}

void FdLink::resume() {
  in_guard_.resume();
  out_guard_.resume();
}

void FdLink::add_poll_fds(std::vector<pollfd>& fds) const {
  if (!input_closed_ && !hung_up_ && rx_count_ < kBufferSize) fds.push_back({in_fd_, POLLIN, 0});
  if (tx_size_ > 0 && !output_failed_) fds.push_back({out_fd_, POLLOUT, 0});
}

void FdLink::hang_up() {
  if (hung_up_) return;
  drain(1000);  // what was sent before the hang-up still reaches the caller
  hung_up_ = true;
  rx_count_ = 0;
  tx_size_ = 0;
}

ModemLink::ModemLink(int in_fd, int out_fd, Protocol protocol, bool is_socket,
                     std::unique_ptr<RawTerminal> terminal)
    : FdLink(in_fd, out_fd, protocol), terminal_(std::move(terminal)), is_socket_(is_socket) {}

void ModemLink::set_modem_control(bool dtr, bool) {
  if (dtr_ && !dtr) {
    hang_up();
    if (is_socket_) ::shutdown(in_fd(), SHUT_RDWR);
  }
  dtr_ = dtr;
}

void ModemLink::suspend() {
  FdLink::suspend();
  if (terminal_) terminal_->suspend();
}

void ModemLink::resume() {
  if (terminal_) terminal_->resume();
  FdLink::resume();
}

// No data set stands behind a socket or a pipe, so DSR stays off: the door's
// modem commands have nothing to act on.
ModemStatus ModemLink::modem_status() const {
  ModemStatus status;
  status.dsr = false;
  status.dcd = connected();
  status.cts = connected() && !output_backlogged();
  return status;
}

}  // namespace host
