// Fuzz target: what a watcher sends a door, on the door's side of the
// connection, arriving in pieces; and the same bytes as the door's messages
// on the watcher's side.
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "host/watch/watch_peer.h"
#include "host/watch/watch_protocol.h"

namespace {

namespace watch = host::watch;

void door_side(const uint8_t* data, size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0) return;
  host::UniqueFd watcher(fds[1]);
  host::WatchPeer peer(host::UniqueFd(fds[0]), 1, 0);
  const host::Screen screen;
  const auto describe = [] { return watch::SessionSummary{1, "CALLER", "stdio 2400", 5, 0}; };
  host::ConsoleInput input;
  size_t at = 0;
  while (at < size && peer.open()) {
    const ssize_t n = ::send(watcher.get(), data + at, std::min<size_t>(size - at, 700), 0);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
    peer.read(input, describe);
    peer.write(screen);
    char sink[16384];
    while (::recv(watcher.get(), sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
  }
  // Every key came from a well-formed message of at most its limit.
  if (input.keys.size() > size / 2) __builtin_trap();
}

void watcher_side(const uint8_t* data, size_t size) {
  watch::MessageReader reader(watch::kMaxFromDoor);
  reader.feed(std::string_view(reinterpret_cast<const char*>(data), size));
  while (const auto message = reader.next()) {
    watch::decode_hello(message->payload);
    watch::decode_summary(message->payload);
    watch::decode_screen(message->payload);
    watch::decode_shell(message->payload);
    if (message->payload.size() > watch::kMaxFromDoor) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  door_side(data, size);
  watcher_side(data, size);
  return 0;
}
