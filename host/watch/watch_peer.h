// One watcher's connection on the door's side: its messages in, and out the
// latest screen, never a backlog: a watcher that reads slowly or not at all
// skips the screens it missed, and one that goes away is simply dropped.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "host/console/console.h"
#include "host/console/screen.h"
#include "host/system/fd.h"
#include "host/watch/watch_protocol.h"

namespace host {

class WatchPeer {
 public:
  using Describe = std::function<watch::SessionSummary()>;

  // Takes a connected, non-blocking socket whose peer may watch, connected
  // at `connected_ns` on the door's clock; greets it.
  WatchPeer(UniqueFd fd, uint64_t id, uint64_t connected_ns);

  uint64_t id() const { return id_; }
  uint64_t connected_ns() const { return connected_ns_; }
  // The watcher has said its hello.
  bool greeted() const { return greeted_; }
  int fd() const { return fd_.get(); }
  bool open() const { return fd_.valid(); }
  bool attached() const { return attached_; }
  bool has_output() const { return sent_ < sending_.size() || next_is_due(); }

  // Reads what has arrived and acts on every whole message; keys and
  // Ctrl-Break go to `input`. A broken or unexpected message closes.
  void read(ConsoleInput& input, const Describe& describe);
  // Writes as much as the socket takes now, the latest screen last.
  void write(const Screen& latest);
  void screen_changed() { screen_due_ = attached_; }
  void bell() { bell_due_ = attached_; }
  // Asks the watcher to run the sysop's shell in `directory`.
  void ask_for_shell(const std::string& directory);
  // The shell's exit status once the watcher has told it.
  std::optional<int> take_shell_status() { return std::exchange(shell_status_, std::nullopt); }
  void close();

 private:
  // Replies a watcher may have asked for and not yet been sent; a watcher
  // asks one question at a time, so more is a flood.
  static constexpr size_t kMaxReplies = 8;

  void act_on(const watch::Message& message, ConsoleInput& input, const Describe& describe);
  bool act_before_hello(const watch::Message& message);
  void reply(std::string message);
  bool next_is_due() const { return !replies_.empty() || bell_due_ || (screen_due_ && attached_); }
  bool take_next(const Screen& latest);

  UniqueFd fd_;
  uint64_t id_;
  uint64_t connected_ns_;
  watch::MessageReader reader_{watch::kMaxFromWatcher};
  std::string sending_;
  size_t sent_ = 0;
  std::deque<std::string> replies_;
  bool greeted_ = false;
  bool attached_ = false;
  bool screen_due_ = false;
  bool bell_due_ = false;
  bool shell_asked_ = false;
  std::optional<int> shell_status_;
};

}  // namespace host
