// A caller with the real telnet client: a listener on the loopback, telnet
// started on a pseudo-terminal against it, and the door started with the
// accepted socket (NODESEEK_LINK=fd:N), as a BBS hands over a telnet caller.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/caller_terminal.h"

namespace e2e {

class TelnetCaller {
 public:
  // Runs `telnet` with TERM set to `term` against a fresh listener, takes its
  // connection, and starts `door` with `args` in `directory`, the accepted
  // socket and `environment`; the door's standard error goes to door.log.
  TelnetCaller(const std::string& door, const std::vector<std::string>& args,
               const std::string& directory, const std::vector<std::string>& environment,
               const std::string& term, Emulation emulation = {});
  ~TelnetCaller();
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;

  CallerTerminal& terminal() { return *terminal_; }
  pid_t door_pid() const { return door_; }
  // The door's exit code, as soon as it has ended, or -1 after `timeout`.
  int wait_door_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  int accept_caller(int listener);

  std::unique_ptr<CallerTerminal> terminal_;
  pid_t door_ = -1;
  bool door_exited_ = false;
};

}  // namespace e2e
