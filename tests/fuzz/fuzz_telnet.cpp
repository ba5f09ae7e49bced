// Fuzz target: what a telnet client sends, on any bytes: the decoder and its
// option negotiation byte by byte, and the telnet link reading the same
// bytes from a socket in pieces.
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>

#include "host/link/fd_link.h"
#include "host/link/telnet.h"
#include "host/system/fd.h"

namespace {

// The first byte chooses whether the door opened the negotiation, and how
// often the link sends what it owes the client.
void decoder(const uint8_t* data, size_t size) {
  host::TelnetDecoder telnet;
  if (size > 0 && (data[0] & 1)) telnet.start();
  const size_t send_every = size > 0 ? 1 + (data[0] >> 1) : 1;
  size_t data_bytes = 0;
  for (size_t i = 1; i < size; ++i) {
    if (telnet.feed(data[i])) ++data_bytes;
    if (telnet.replies().size() > host::TelnetDecoder::kMaxReplies) __builtin_trap();
    if (i % send_every == 0) telnet.replies().clear();
  }
  if (data_bytes > size) __builtin_trap();
  if (telnet.terminal().type.size() > 40) __builtin_trap();
}

void link(const uint8_t* data, size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0) return;
  host::UniqueFd client(fds[1]);
  host::UniqueFd door_end(fds[0]);
  host::ModemLink line(door_end.get(), door_end.get(), host::FdLink::Protocol::kTelnet, true);
  line.start_telnet();
  size_t at = 0, received = 0;
  while (at < size) {
    const ssize_t n = ::send(client.get(), data + at, std::min<size_t>(size - at, 300), 0);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
    line.pump();
    while (line.readable() > 0) {
      line.read_byte();
      ++received;
    }
    const uint8_t echo[] = {'o', 'k', 0xFF};
    line.write_bytes(echo, sizeof echo);
    char sink[16384];
    while (::recv(client.get(), sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
  }
  if (received > size) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  decoder(data, size);
  link(data, size);
  return 0;
}
