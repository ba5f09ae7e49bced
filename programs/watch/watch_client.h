// nodeseek-watch's side of a door's watch socket: connects, makes sure the
// door runs as this user (or root), exchanges hellos, and reads and writes
// the door's messages.
#pragma once

#include <sys/types.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/system/fd.h"
#include "host/watch/watch_protocol.h"

namespace host {

struct WatchError : std::runtime_error {
  // `stale`: nothing listens there any more (the door is gone).
  WatchError(const std::string& what, bool is_stale = false)
      : std::runtime_error(what), stale(is_stale) {}
  bool stale;
};

class WatchClient {
 public:
  // Connects to the socket at `path` and waits up to `timeout_ms` for the
  // door's hello. Throws WatchError.
  WatchClient(const std::string& path, int timeout_ms);

  int fd() const { return fd_.get(); }
  pid_t door_pid() const { return door_pid_; }
  // Sends whole messages; throws WatchError once the door has gone.
  void send(std::string_view bytes);
  // Reads what has arrived without waiting; false once the door has closed.
  bool pump();
  // The next whole message read; throws WatchError when the stream broke.
  std::optional<watch::Message> next();
  // Waits up to `timeout_ms` for the next message; nullopt when none came.
  std::optional<watch::Message> receive(int timeout_ms);
  // Asks for the session's summary.
  watch::SessionSummary query(int timeout_ms);

 private:
  void connect_to(const std::string& path);
  void check_door(const std::string& path);
  void greet(const std::string& path, int timeout_ms);

  UniqueFd fd_;
  pid_t door_pid_ = 0;
  watch::MessageReader reader_{watch::kMaxFromDoor};
  bool closed_ = false;
};

}  // namespace host
