#include "host/system/line_identity.h"

#include <sys/ioctl.h>
#include <sys/stat.h>

namespace host {

namespace {

// A terminal is the same line under any of its names by its device number.
// A descriptor opened through /dev/tty reports /dev/tty's own number, so the
// terminal behind it is asked for.
dev_t terminal_device(int fd, const struct stat& st) {
  unsigned int device = 0;
  if (fd >= 0 && ::ioctl(fd, TIOCGDEV, &device) == 0) return static_cast<dev_t>(device);
  return st.st_rdev;
}

// Terminals by device, anything else (sockets, pipes, files) by inode.
bool same_file(const struct stat& a, dev_t a_device, const struct stat& b, dev_t b_device) {
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a_device == b_device;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool same_line(int fd_a, int fd_b) {
  struct stat a {
  }, b{};
  if (fd_a < 0 || fd_b < 0 || ::fstat(fd_a, &a) != 0 || ::fstat(fd_b, &b) != 0) return false;
  return same_file(a, terminal_device(fd_a, a), b, terminal_device(fd_b, b));
}

// The device is not opened: opening a serial port can raise its lines.
bool same_line(int fd, const std::string& device_path) {
  struct stat a {
  }, b{};
  if (fd < 0 || ::fstat(fd, &a) != 0 || ::stat(device_path.c_str(), &b) != 0) return false;
  return same_file(a, terminal_device(fd, a), b, b.st_rdev);
}

}  // namespace host
