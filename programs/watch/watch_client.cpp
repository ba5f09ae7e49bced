/*
 * The constructor runs three steps in order: it connects to the Unix socket, asks the kernel who
 * is listening, then exchanges hellos and compares protocol versions. Each failure throws
 * WatchError, which is marked stale only when connect finds nothing listening. After that, send
 * writes whole byte strings, pump drains whatever has arrived into reader_ without blocking, and
 * next takes one complete message out of it. receive joins pump and next with poll under a single
 * deadline, and query is one request and reply built on send and receive. closed_ records that the
 * stream ended, and pump stops reading once it is set.
 */
#include "programs/watch/watch_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/system/deadline.h"
#include "host/watch/peer_credentials.h"

namespace host {

WatchClient::WatchClient(const std::string& path, int timeout_ms) {
  connect_to(path);
  check_door(path);
  greet(path, timeout_ms);
}

void WatchClient::connect_to(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must hold the path plus its terminating NUL, so a path of exactly sizeof sun_path
  // bytes is rejected as well.
  if (path.size() >= sizeof address.sun_path) throw WatchError(path + ": path too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  fd_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd_.valid()) throw WatchError(std::string("socket: ") + std::strerror(errno));
  if (::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // ECONNREFUSED (a socket file with no listener) or ENOENT (no file at all) means the door is
    // gone, and find_doors passes such errors over without reporting them.
    const bool stale = errno == ECONNREFUSED || errno == ENOENT;
    throw WatchError(path + ": " + std::strerror(errno), stale);
  }
}

// A socket in a directory someone else could write to might be anybody's;
// only a door of this user (or root's) is listened to.
void WatchClient::check_door(const std::string& path) {
  const auto door = peer_credentials(fd_.get());
  if (!door) throw WatchError(path + ": cannot tell who listens there");
  const uid_t self = ::geteuid();
  // Root is accepted on either side: a watcher running as root may talk to any door, and any
  // watcher may talk to a door running as root. door_pid_ is set only after this check passes.
  if (door->uid != self && door->uid != 0 && self != 0) {
    throw WatchError(path + ": the door there runs as another user (uid " +
                     std::to_string(door->uid) + ")");
  }
  door_pid_ = door->pid;
}

void WatchClient::greet(const std::string& path, int timeout_ms) {
  send(watch::encode_hello());
  const auto hello = receive(timeout_ms);
  if (!hello) throw WatchError(path + ": the door did not answer");
  // A first message of any other type is treated like a hello that cannot be decoded.
  const auto version = hello->type == watch::Type::kHello ? watch::decode_hello(hello->payload)
                                                          : std::optional<uint16_t>();
  if (!version) throw WatchError(path + ": no door of NODESEEK listens there");
  if (*version != watch::kVersion) {
    throw WatchError(path + ": the door speaks watch protocol version " + std::to_string(*version) +
                     ", this nodeseek-watch speaks version " + std::to_string(watch::kVersion) +
                     "; use the nodeseek-watch built with that door");
  }
}

void WatchClient::send(std::string_view bytes) {
  if (!send_all(fd_.get(), bytes)) throw WatchError("the door has gone");
}

bool WatchClient::pump() {
  while (!closed_) {
    char buffer[8192];
    // MSG_DONTWAIT makes each recv return at once. EAGAIN ends the drain with the connection still
    // open, while 0 (an orderly close) or any other error marks it closed for good.
    const ssize_t n =
        retry_on_eintr([&] { return ::recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT); });
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      closed_ = true;
      break;
    }
    reader_.feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
  return !closed_;
}

std::optional<watch::Message> WatchClient::next() {
  auto message = reader_.next();
  // Checking broken after next makes a corrupt stream throw, instead of reading as "no whole
  // message yet".
  if (reader_.broken()) throw WatchError("the door sent a message this watcher cannot read");
  return message;
}

std::optional<watch::Message> WatchClient::receive(int timeout_ms) {
  // A single deadline covers every round, so several partial reads share one timeout_ms. Messages
  // already buffered are still returned after the door has closed, and only a closed stream with
  // nothing left in it throws.
  const Deadline deadline(timeout_ms);
  for (;;) {
    const bool open = pump();
    if (auto message = next()) return message;
    if (!open) throw WatchError("the door closed the connection");
    pollfd fds{fd_.get(), POLLIN, 0};
    const int wait_ms = deadline.left_ms();
    // When the deadline is used up, or poll times out with nothing to read, the result is nullopt
    // rather than an error.
    if (wait_ms == 0 || ::poll(&fds, 1, wait_ms) == 0) return std::nullopt;
  }
}

watch::SessionSummary WatchClient::query(int timeout_ms) {
  send(watch::encode(watch::Type::kQuery));
  const auto reply = receive(timeout_ms);
  if (!reply) throw WatchError("the door did not answer");
  const auto summary =
      reply->type == watch::Type::kSummary ? watch::decode_summary(reply->payload) : std::nullopt;
  if (!summary) throw WatchError("the door's answer makes no sense");
  return *summary;
}

}  // namespace host
