#include "host/system/fd.h"

#include <poll.h>
#include <sys/socket.h>

namespace host {

namespace {

// `write_some(data, size)` until all is written: a part written is taken off
// the front, an interrupted call is made again, and a full descriptor is
// polled for room. A call that writes nothing and reports nothing fails with
// EIO, rather than spinning.
template <typename WriteSome>
bool write_whole(int fd, std::string_view bytes, int stall_ms, WriteSome write_some) {
  while (!bytes.empty()) {
    const ssize_t n = retry_on_eintr([&] { return write_some(bytes.data(), bytes.size()); });
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd pfd{fd, POLLOUT, 0};
    const int ready = retry_on_eintr([&] { return ::poll(&pfd, 1, stall_ms); });
    if (ready < 0) return false;
    if (ready == 0) {
      errno = EAGAIN;
      return false;
    }
  }
  return true;
}

}  // namespace

bool write_all(int fd, std::string_view bytes, int stall_ms) {
  return write_whole(fd, bytes, stall_ms,
                     [fd](const char* data, size_t size) { return ::write(fd, data, size); });
}

bool send_all(int fd, std::string_view bytes, int stall_ms) {
  return write_whole(fd, bytes, stall_ms, [fd](const char* data, size_t size) {
    return ::send(fd, data, size, MSG_NOSIGNAL);
  });
}

}  // namespace host
