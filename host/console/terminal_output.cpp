/*
 * Buffers curses' output in a memory file, moves it into pending_ with collect, and writes it to a
 * non-blocking descriptor with flush. drain waits a bounded time for the terminal to take the
 * rest. Once a write fails for good, gone_ makes every later byte be discarded.
 */
#include "host/console/terminal_output.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "host/system/deadline.h"

namespace host {

namespace {

FILE* memory_file() {
  UniqueFd memory(::memfd_create("nodeseek-console", MFD_CLOEXEC));
  if (!memory.valid()) throw std::runtime_error(std::string("memfd: ") + std::strerror(errno));
  FILE* file = ::fdopen(memory.get(), "w");
  if (!file) throw std::runtime_error(std::string("fdopen: ") + std::strerror(errno));
  // Ownership passes to the FILE only after fdopen succeeds; on failure, UniqueFd still holds the
  // descriptor.
  memory.release();
  return file;
}

}  // namespace

TerminalOutput::TerminalOutput(const std::string& device)
    : terminal_(::open(device.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)),
      memory_(nullptr, std::fclose) {
  if (!terminal_.valid()) throw std::runtime_error(device + ": " + std::strerror(errno));
  memory_.reset(memory_file());
}

// Curses writes with write(2) on the file's descriptor, never through the
// stream's buffer; what it wrote is read back from the start and the file
// emptied for the next time.
void TerminalOutput::collect() {
  const int fd = ::fileno(memory_.get());
  // The write offset is the count of bytes written since the file was last emptied.
  const off_t written = ::lseek(fd, 0, SEEK_CUR);
  if (written <= 0) return;
  const size_t before = pending_.size();
  pending_.resize(before + static_cast<size_t>(written));
  // pread reads from the start without moving the offset.
  const ssize_t n = ::pread(fd, pending_.data() + before, static_cast<size_t>(written), 0);
  pending_.resize(before + static_cast<size_t>(n > 0 ? n : 0));
  // If the file could not be emptied, the bytes just read are dropped, since they stay in the file
  // and would otherwise be sent twice.
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) pending_.resize(before);
  if (gone_) pending_.clear();
}

bool TerminalOutput::flush() {
  while (!pending_.empty() && !gone_) {
    const ssize_t n =
        retry_on_eintr([&] { return ::write(terminal_.get(), pending_.data(), pending_.size()); });
    if (n > 0) {
      pending_.erase(0, static_cast<size_t>(n));
      continue;
    }
    // A full terminal leaves the rest pending and returns false, so the caller waits for POLLOUT.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    // A zero-byte write or any other error marks the terminal gone. The loop then ends, and what
    // is left is cleared.
    gone_ = true;  // EIO after a hang-up, or a write that takes nothing
  }
  pending_.clear();
  return true;
}

void TerminalOutput::drain(int timeout_ms) {
  const Deadline deadline(timeout_ms);
  while (!flush()) {
    pollfd room{terminal_.get(), POLLOUT, 0};
    // A timeout or poll error gives up, and whatever has not gone is discarded below.
    if (retry_on_eintr([&] { return ::poll(&room, 1, deadline.left_ms()); }) <= 0) break;
  }
  pending_.clear();
}

void TerminalOutput::add_poll_fds(std::vector<pollfd>& fds) const {
  // Room on the terminal is only watched while bytes wait, so an idle console never wakes the
  // poll.
  if (!pending_.empty() && !gone_) fds.push_back({terminal_.get(), POLLOUT, 0});
}

}  // namespace host
