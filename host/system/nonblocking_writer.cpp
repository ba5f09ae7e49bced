#include "host/system/nonblocking_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace host {

// O_NONBLOCK belongs to the open file, which the shell or the BBS shares
// with the door: set on the shared one, it would fail their writes too.
// Opening the file again through /proc gives the door a file of its own.
NonBlockingWriter::NonBlockingWriter(int fd, bool shared) : fd_(fd) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || S_ISREG(st.st_mode)) return;
  if (!shared && (::fcntl(fd_, F_GETFL) & O_NONBLOCK) != 0) return;
  if (S_ISSOCK(st.st_mode)) {
    way_ = Way::kSocket;
    return;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd_);
  own_.reset(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  way_ = own_.valid() ? Way::kOwnDescriptor : Way::kWhenReady;
}

ssize_t NonBlockingWriter::write_now(std::string_view bytes) {
  switch (way_) {
    case Way::kAsItIs:
      return retry_on_eintr([&] { return ::write(fd_, bytes.data(), bytes.size()); });
    case Way::kOwnDescriptor:
      return retry_on_eintr([&] { return ::write(own_.get(), bytes.data(), bytes.size()); });
    case Way::kSocket:
      return retry_on_eintr(
          [&] { return ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL); });
    case Way::kWhenReady:
      break;
  }
  // Room for a line, as far as poll can tell; a pipe with room takes a
  // line of up to PIPE_BUF bytes whole.
  pollfd room{fd_, POLLOUT, 0};
  if (retry_on_eintr([&] { return ::poll(&room, 1, 0); }) <= 0 || !(room.revents & POLLOUT)) {
    errno = EAGAIN;
    return -1;
  }
  return retry_on_eintr([&] { return ::write(fd_, bytes.data(), bytes.size()); });
}

}  // namespace host
