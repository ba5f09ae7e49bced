// Host file descriptors: one that closes itself, calls that a signal may
// interrupt made again, and writes of a whole buffer. The door traps its
// signals without SA_RESTART, so that a call that could wait for ever
// returns; a call that only waits a moment (a terminal's mode, a short
// write) is made again.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace host {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Makes `call` again while it fails with EINTR; its last result.
template <typename Call>
auto retry_on_eintr(Call call) {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

// Writes all of `bytes`, or fails with errno set. A non-blocking descriptor
// that is full (one shared with the caller's line may be) is waited for, up
// to `stall_ms` each time it fills (-1: as long as it takes); past that the
// write fails with EAGAIN.
bool write_all(int fd, std::string_view bytes, int stall_ms = -1);
// The same on a socket, whose peer going away fails the write (EPIPE)
// rather than raising SIGPIPE.
bool send_all(int fd, std::string_view bytes, int stall_ms = -1);

}  // namespace host
