// A door's listening socket in the run directory, named for its node:
// node3.sock, or node3-2.sock, node3-3.sock... while other live doors have
// node 3 too. A lock file beside each socket, held while its door lives,
// tells a live door's socket from one that a dead door left behind, which is
// replaced. Both files go when the object does.
#pragma once

#include <memory>
#include <string>

#include "host/system/fd.h"

namespace host {

class NodeSocket {
 public:
  // How many doors may share one node number.
  static constexpr int kMaxSlots = 16;

  // Listens in `directory` (already prepared) for `node`. Throws
  // std::runtime_error with a reason a sysop can read.
  static std::unique_ptr<NodeSocket> open(const std::string& directory, int node);
  ~NodeSocket();
  NodeSocket(const NodeSocket&) = delete;
  NodeSocket& operator=(const NodeSocket&) = delete;

  // The listening descriptor: non-blocking, closed on exec.
  int fd() const { return listener_.get(); }
  const std::string& path() const { return socket_path_; }

 private:
  NodeSocket() = default;
  bool claim(const std::string& base);
  void listen_at(const std::string& path);

  UniqueFd lock_;
  UniqueFd listener_;
  std::string lock_path_;
  std::string socket_path_;
};

// The socket name's base for a node and slot: "node3", "node3-2", ...
std::string node_socket_base(int node, int slot);

}  // namespace host
