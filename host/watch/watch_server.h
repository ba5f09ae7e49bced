// The door's watch socket as a console: every watcher attached sees the
// screen and types on the local keyboard, the sysop's shell runs on the
// terminal of the watcher who asked for it, and the door never waits for a
// watcher.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/console/console.h"
#include "host/system/clock.h"
#include "host/watch/node_socket.h"
#include "host/watch/peer_credentials.h"
#include "host/watch/watch_peer.h"

namespace host {

class WatchServer final : public Console {
 public:
  using Describe = WatchPeer::Describe;
  using Credentials = std::function<std::optional<PeerCredentials>(int fd)>;

  // How many watchers may be connected at once; more are turned away.
  static constexpr size_t kMaxPeers = 32;
  // How long a connection may keep silent before its hello: one that says
  // nothing is closed then, so that silent ones cannot hold every place.
  static constexpr uint64_t kHelloWithinNs = 2'000'000'000;
  // How long the socket rests when the door has no descriptor left for a
  // connection, which would otherwise stay waiting and wake the door at once.
  static constexpr uint64_t kRestNs = 1'000'000'000;

  // `clock` is the machine's: the times above are kept on it.
  WatchServer(std::unique_ptr<NodeSocket> socket, const Clock& clock, Describe describe,
              Credentials credentials = peer_credentials);
  ~WatchServer() override;

  void render(const Screen& screen) override;
  void beep() override;
  ConsoleInput take_input() override;
  void add_poll_fds(std::vector<pollfd>& fds) const override;
  int terminal_fd() const override { return -1; }
  // Only the sysop's interactive shell runs on a watcher's terminal; an
  // application's command line has no terminal here.
  int run_shell(const char* command, const KeepGoing& keep_going) override;
  // The next silent connection's time to go, or the end of a rest.
  uint64_t due_ns() const override;

  const NodeSocket& socket() const { return *socket_; }
  size_t attached() const;

 private:
  // Keys held for the door: more than the BIOS buffer holds are of no use.
  static constexpr size_t kMaxHeldKeys = 64;

  void service();
  void turn_away_silent();
  void accept_new();
  bool resting() const { return clock_.now_ns() < rest_until_ns_; }
  void read_from(WatchPeer& peer);
  void flush();
  WatchPeer* peer(uint64_t id);

  std::unique_ptr<NodeSocket> socket_;
  const Clock& clock_;
  Describe describe_;
  Credentials credentials_;
  uid_t door_user_;
  std::vector<std::unique_ptr<WatchPeer>> peers_;
  Screen latest_;
  ConsoleInput held_;
  uint64_t next_id_ = 1;
  uint64_t typist_ = 0;  // the watcher whose key came last
  uint64_t rest_until_ns_ = 0;
};

}  // namespace host
