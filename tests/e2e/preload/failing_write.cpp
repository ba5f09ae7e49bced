// A library the end-to-end tests start the door with (LD_PRELOAD): its writes
// to a file named PCBOARD.SYS fail as a full or failing disk's do, as
// NODESEEK_TEST_WRITE_FAILURE says: ENOSPC, EIO, or "short" (half of the
// first write goes, then the disk is full).
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Write = ssize_t (*)(int, const void*, size_t);

bool is_drop_file(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  const size_t length = static_cast<size_t>(n);
  return length >= 11 && std::strcmp(target + length - 11, "PCBOARD.SYS") == 0;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  static const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
  const char* failure = std::getenv("NODESEEK_TEST_WRITE_FAILURE");
  if (!failure || count == 0 || !is_drop_file(fd)) return real(fd, buffer, count);
  static bool half_written = false;
  if (std::strcmp(failure, "short") == 0 && !half_written) {
    half_written = true;
    return real(fd, buffer, count / 2);
  }
  errno = std::strcmp(failure, "EIO") == 0 ? EIO : ENOSPC;
  return -1;
}
