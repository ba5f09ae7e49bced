// A child process's end as a descriptor that poll sees at once (a pidfd), so
// that a wait for the end returns the moment it comes and the time an end
// takes can be measured to the millisecond.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace e2e {

class ProcessEnd {
 public:
  // For a process already reaped, or a kernel without pidfds, fd() is -1
  // and the waits poll as before.
  explicit ProcessEnd(pid_t pid) : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
  ~ProcessEnd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ProcessEnd(const ProcessEnd&) = delete;
  ProcessEnd& operator=(const ProcessEnd&) = delete;

  // Readable once the process has ended.
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace e2e
