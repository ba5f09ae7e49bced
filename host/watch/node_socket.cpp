#include "host/watch/node_socket.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {
constexpr int kBacklog = 8;

std::runtime_error failure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}
}  // namespace

std::string node_socket_base(int node, int slot) {
  std::string base = "node" + std::to_string(node);
  if (slot > 1) base += "-" + std::to_string(slot);
  return base;
}

std::unique_ptr<NodeSocket> NodeSocket::open(const std::string& directory, int node) {
  std::unique_ptr<NodeSocket> socket(new NodeSocket);
  for (int slot = 1; slot <= kMaxSlots; ++slot) {
    const std::string base = directory + "/" + node_socket_base(node, slot);
    if (!socket->claim(base)) continue;
    socket->listen_at(base + ".sock");
    return socket;
  }
  throw std::runtime_error(std::to_string(kMaxSlots) + " doors already have node " +
                           std::to_string(node) + " in " + directory);
}

// Takes the slot when no live door holds its lock. The lock file must still
// be the one at the path once locked: a door leaving removes its file, and a
// lock on a removed file guards nothing.
bool NodeSocket::claim(const std::string& base) {
  const std::string path = base + ".lock";
  for (;;) {
    UniqueFd lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid()) throw failure(path);
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return false;
      throw failure(path);
    }
    struct stat held {
    }, named{};
    if (::fstat(lock.get(), &held) != 0) throw failure(path);
    if (::stat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
        named.st_dev != held.st_dev) {
      continue;
    }
    lock_ = std::move(lock);
    lock_path_ = path;
    return true;
  }
}

void NodeSocket::listen_at(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    throw std::runtime_error(path + ": the path is too long for a socket");
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listener_.valid()) throw failure("socket");
  // Whatever is at the path was left by a door that died: its lock is ours.
  ::unlink(path.c_str());
  if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw failure(path);
  }
  socket_path_ = path;
  if (::chmod(path.c_str(), 0600) != 0) throw failure(path);
  if (::listen(listener_.get(), kBacklog) != 0) throw failure(path);
}

NodeSocket::~NodeSocket() {
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
  if (!lock_path_.empty()) ::unlink(lock_path_.c_str());
}

}  // namespace host
