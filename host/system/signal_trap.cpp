#include "host/system/signal_trap.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace host {

namespace {
// The handler can reach only async-signal-safe state.
std::atomic<int> g_write_fd{-1};

void on_signal(int signal_number) {
  const int saved_errno = errno;
  const char byte = static_cast<char>(signal_number);
  const int fd = g_write_fd.load();
  if (fd >= 0) [[maybe_unused]]
    auto n = ::write(fd, &byte, 1);
  errno = saved_errno;
}
}  // namespace

SignalTrap::SignalTrap() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe2 failed");
  read_end_.reset(fds[0]);
  write_end_.reset(fds[1]);
  g_write_fd.store(write_end_.get());

  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a host call that waits (an open, a read) returns with
  // EINTR, so that a request to end is not held off by a call that never
  // ends; every call that may wait takes EINTR into account.
  action.sa_flags = 0;
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &saved_[i]);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &saved_pipe_);
}

SignalTrap::~SignalTrap() {
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &saved_[i], nullptr);
  ::sigaction(SIGPIPE, &saved_pipe_, nullptr);
  g_write_fd.store(-1);
}

int SignalTrap::take() {
  char buffer[64];
  int mask = 0;
  ssize_t n;
  while ((n = ::read(read_end_.get(), buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == SIGTERM) mask |= kTerminate;
      if (buffer[i] == SIGHUP) mask |= kHangUp;
      if (buffer[i] == SIGINT) mask |= kInterrupt;
    }
  }
  return mask;
}

}  // namespace host
