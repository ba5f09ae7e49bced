// What a console sends its terminal: curses draws into memory, and the bytes
// go to the terminal as it takes them, through a descriptor of their own that
// never waits. A terminal that stops reading (a stalled SSH session, Scroll
// Lock on a Linux console) holds the door up nowhere.
#pragma once

#include <poll.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/system/fd.h"

namespace host {

class TerminalOutput {
 public:
  // Opens `device` again, for writing only and non-blocking, so that the
  // descriptor a shell inherits keeps its own flags; throws
  // std::runtime_error with the reason.
  explicit TerminalOutput(const std::string& device);

  // Where curses writes: memory, which takes everything at once.
  FILE* curses_file() const { return memory_.get(); }
  // What curses has written joins what waits for the terminal.
  void collect();
  // Bytes of the console's own join it too.
  void add(std::string_view bytes) { pending_.append(bytes); }
  // Writes what waits as far as the terminal takes it now; whether all of
  // it has gone.
  bool flush();
  // Waits up to `timeout_ms` for the terminal to take what waits; what it
  // has not taken then is dropped.
  void drain(int timeout_ms);
  // Nothing waits for the terminal.
  bool idle() const { return pending_.empty(); }
  // The terminal refused a write for good (it hung up): nothing more goes.
  bool gone() const { return gone_; }
  // Room on the terminal is waited for while something waits.
  void add_poll_fds(std::vector<pollfd>& fds) const;

 private:
  UniqueFd terminal_;
  std::unique_ptr<FILE, int (*)(FILE*)> memory_;
  std::string pending_;
  bool gone_ = false;
};

}  // namespace host
