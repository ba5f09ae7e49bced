#include "host/system/signal_trap.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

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

struct sigaction action_of(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a host call that waits (an open, a read) returns with
  // EINTR, so that a request to end is not held off by a call that never
  // ends; every call that may wait takes EINTR into account.
  action.sa_flags = 0;
  return action;
}

int bit_for(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return SignalTrap::kTerminate;
    case SIGHUP:
      return SignalTrap::kHangUp;
    case SIGINT:
      return SignalTrap::kInterrupt;
    case SIGQUIT:
      return SignalTrap::kQuit;
    case SIGTSTP:
      return SignalTrap::kStop;
    case SIGCONT:
      return SignalTrap::kContinue;
    case SIGWINCH:
      return SignalTrap::kResize;
    default:
      return 0;
  }
}
}  // namespace

SignalTrap::SignalTrap() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "the signal trap's pipe");
  }
  read_end_.reset(fds[0]);
  write_end_.reset(fds[1]);
  g_write_fd.store(write_end_.get());

  const struct sigaction trap = action_of(on_signal);
  for (size_t i = 0; i < kTrapped.size(); ++i) {
    ::sigaction(kTrapped[i], nullptr, &saved_trapped_[i]);
    // A program started with stops ignored (by a BBS or a daemon without
    // job control) has nobody to continue it: stops stay ignored.
    if (kTrapped[i] == SIGTSTP && saved_trapped_[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kTrapped[i], &trap, nullptr);
  }
  const struct sigaction ignore = action_of(SIG_IGN);
  for (size_t i = 0; i < kIgnored.size(); ++i)
    ::sigaction(kIgnored[i], &ignore, &saved_ignored_[i]);
}

SignalTrap::~SignalTrap() {
  for (size_t i = 0; i < kTrapped.size(); ++i)
    ::sigaction(kTrapped[i], &saved_trapped_[i], nullptr);
  for (size_t i = 0; i < kIgnored.size(); ++i)
    ::sigaction(kIgnored[i], &saved_ignored_[i], nullptr);
  g_write_fd.store(-1);
}

int SignalTrap::take() {
  char buffer[64];
  int mask = 0;
  ssize_t n;
  while ((n = ::read(read_end_.get(), buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      // A continue after a stop answers it: the process must not stop
      // then, with nobody left to continue it.
      if (buffer[i] == SIGCONT) mask &= ~kStop;
      mask |= bit_for(buffer[i]);
    }
  }
  return mask;
}

// SIGTSTP's own action, for a moment: the kernel stops the process, or
// drops the signal in an orphaned process group, where nobody could
// continue it. SIGSTOP would stop that one for good.
void SignalTrap::stop_process() {
  const struct sigaction stop = action_of(SIG_DFL);
  struct sigaction trap {};
  ::sigaction(SIGTSTP, &stop, &trap);
  sigset_t tstp, saved;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &tstp, &saved);
  ::raise(SIGTSTP);
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  ::sigaction(SIGTSTP, &trap, nullptr);
}

}  // namespace host
