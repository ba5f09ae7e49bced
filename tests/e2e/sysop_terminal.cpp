/*
 * Gives a test a pseudo-terminal whose slave end a door opens by name and whose master end the
 * test drains into a libvterm screen, so that rows can be read as text. pump is the only reader,
 * and while reading_ is false it only sleeps, so the door's output piles up in the pseudo-terminal
 * until full() sees the queued byte count stop changing. modes() reads the line's settings through
 * the master, so a test can check what the door left behind.
 */
#include "tests/e2e/sysop_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <cstring>
#include <stdexcept>

#include "tests/e2e/screen_text.h"

namespace e2e {

SysopTerminal::SysopTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
  winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
  // The window size is set when the pair is opened, so the door sees rows by columns from its
  // first query.
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // The emulator is given the same size as the pseudo-terminal, so its rows line up with what the
  // door draws.
  vterm_ = vterm_new(rows, columns);
  vterm_set_utf8(vterm_, 1);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_reset(screen_, 1);
}

SysopTerminal::~SysopTerminal() {
  ::close(master_);
  ::close(slave_);
  vterm_free(vterm_);
}

std::string SysopTerminal::device() const {
  return ::ptsname(master_);
}

void SysopTerminal::pump(std::chrono::milliseconds wait) {
  if (!reading_) {
    ::poll(nullptr, 0, static_cast<int>(wait.count()));
    return;
  }
  pollfd pfd{master_, POLLIN, 0};
  // On a timeout or an error nothing is read; each call reads at most 4096 bytes, so a larger
  // backlog takes several pumps.
  if (::poll(&pfd, 1, static_cast<int>(wait.count())) <= 0) return;
  char buffer[4096];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n > 0) vterm_input_write(vterm_, buffer, static_cast<size_t>(n));
}

bool SysopTerminal::full() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int seen = -1;
  auto since = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    int now = 0;
    ::ioctl(master_, FIONREAD, &now);
    if (now != seen) {
      seen = now;
      since = std::chrono::steady_clock::now();
    } else if (now > 0 &&
               std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(500)) {
      return true;
    }
    ::poll(nullptr, 0, 20);
  }
  return false;
}

bool SysopTerminal::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
  return wait_for_text(*this, text, timeout);
}

void SysopTerminal::type(const std::string& keys) {
  // A failed write is dropped, and a partial write is not retried.
  if (::write(master_, keys.data(), keys.size()) < 0) return;
}

std::string SysopTerminal::row(int r) {
  return row_text(screen_, r, columns_);
}

std::string SysopTerminal::screen() {
  std::string text;
  for (int r = 0; r < rows_; ++r) text += row(r) + "\n";
  return text;
}

termios SysopTerminal::modes() const {
  termios mode{};
  ::tcgetattr(master_, &mode);
  return mode;
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace e2e
