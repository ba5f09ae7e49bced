// Turns SIGTERM, SIGHUP and SIGINT into an event the machine reads in its own
// time (as a Ctrl-Break), instead of ending the process on the spot; a host
// call that waits is interrupted (EINTR), never made again by the kernel.
// Also keeps SIGPIPE from killing the process when a caller goes away.
#pragma once

#include <signal.h>

#include <array>

#include "host/system/fd.h"

namespace host {

class SignalTrap {
 public:
  SignalTrap();
  ~SignalTrap();
  SignalTrap(const SignalTrap&) = delete;
  SignalTrap& operator=(const SignalTrap&) = delete;

  // Readable when a signal has arrived.
  int fd() const { return read_end_.get(); }
  // The signals that arrived since the last call, as a mask of kTerminate,
  // kHangUp and kInterrupt.
  int take();

  static constexpr int kTerminate = 1, kHangUp = 2, kInterrupt = 4;

 private:
  static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};
  UniqueFd read_end_;
  UniqueFd write_end_;
  std::array<struct sigaction, kSignals.size()> saved_{};
  struct sigaction saved_pipe_ {};
};

}  // namespace host
