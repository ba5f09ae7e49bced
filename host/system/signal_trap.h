// Turns the signals that end a process (SIGTERM, SIGHUP, SIGINT, SIGQUIT),
// job control (SIGTSTP, unless it was ignored at the start, and SIGCONT) and
// a resized terminal (SIGWINCH) into
// events the program reads in its own time, instead of acting on the spot;
// a host call that waits is interrupted (EINTR), never made again by the
// kernel. SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM and SIGXFSZ are ignored: a
// caller who goes away, a stray signal or a full file never ends the process
// without its end.
#pragma once

#include <signal.h>

#include <array>

#include "host/system/fd.h"

namespace host {

class SignalTrap {
 public:
  // Throws std::system_error when the trap's pipe cannot be made.
  SignalTrap();
  // Gives the handlers back as they were. A program that ends through exit
  // keeps its trap to the end, so that no signal can end it half-way.
  ~SignalTrap();
  SignalTrap(const SignalTrap&) = delete;
  SignalTrap& operator=(const SignalTrap&) = delete;

  // Readable when a signal has arrived.
  int fd() const { return read_end_.get(); }
  // The signals that arrived since the last call, as a mask of the bits
  // below; a stop that a continue followed is left out.
  int take();
  // Stops the process as SIGTSTP's own action would (which leaves a process
  // of an orphaned process group running), and returns once it continues.
  void stop_process();

  static constexpr int kTerminate = 1, kHangUp = 2, kInterrupt = 4, kQuit = 8;
  static constexpr int kStop = 16, kContinue = 32, kResize = 64;
  // The signals that ask the program to end.
  static constexpr int kEndRequests = kTerminate | kHangUp | kInterrupt | kQuit;
  // Those that still do while the sysop's shell runs: a Ctrl-C typed there
  // is the shell's.
  static constexpr int kEndRequestsBesideShell = kEndRequests & ~kInterrupt;

 private:
  static constexpr std::array<int, 7> kTrapped = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,
                                                  SIGTSTP, SIGCONT, SIGWINCH};
  static constexpr std::array<int, 5> kIgnored = {SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ};

  UniqueFd read_end_;
  UniqueFd write_end_;
  std::array<struct sigaction, kTrapped.size()> saved_trapped_{};
  std::array<struct sigaction, kIgnored.size()> saved_ignored_{};
};

}  // namespace host
