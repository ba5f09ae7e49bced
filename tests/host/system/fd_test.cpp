// Tests of writing a whole buffer to a descriptor that may be full, closed,
// or a socket whose peer has gone.
#include "host/system/fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

struct Pipe {
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
  }
  host::UniqueFd read_end, write_end;
};

std::string read_up_to(int fd, size_t count) {
  std::string bytes(count, '\0');
  const ssize_t n = ::read(fd, bytes.data(), count);
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

TEST(WriteAll, WritesEveryByte) {
  Pipe pipe;
  ASSERT_TRUE(host::write_all(pipe.write_end.get(), "session start\n"));
  EXPECT_EQ(read_up_to(pipe.read_end.get(), 64), "session start\n");
}

// A non-blocking descriptor that stays full fails the write once the stall
// bound has passed, rather than holding the caller up for ever.
TEST(WriteAll, GivesUpOnADescriptorThatStaysFull) {
  Pipe pipe;
  ::fcntl(pipe.write_end.get(), F_SETFL, O_NONBLOCK);
  const std::string filler(1 << 20, 'x');
  EXPECT_FALSE(host::write_all(pipe.write_end.get(), filler, 0));
  EXPECT_EQ(errno, EAGAIN);
}

TEST(WriteAll, ReportsAClosedDescriptor) {
  Pipe pipe;
  const int fd = pipe.write_end.release();
  ::close(fd);
  EXPECT_FALSE(host::write_all(fd, "lost"));
  EXPECT_EQ(errno, EBADF);
}

// The process goes on: the peer's going is a failed write, not SIGPIPE.
TEST(SendAll, ReportsAPeerThatHasGone) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  host::UniqueFd mine(fds[0]);
  ::close(fds[1]);
  EXPECT_FALSE(host::send_all(mine.get(), "hello"));
  EXPECT_EQ(errno, EPIPE);
}

}  // namespace
