// Another program for tests that need one: a forked child that takes
// something (a lock on a file, say), tells the test whether it got it, and
// keeps it until the test lets it go.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testing_support {

// A child process that runs `take` once and then holds what it took for as
// long as this lives. Two pipes make the handshake: the child answers 'y' or
// 'n' on one, then waits on the other until the destructor closes it.
class OtherProgram {
 public:
  explicit OtherProgram(const std::function<bool()>& take) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const char got = take() ? 'y' : 'n';
      [[maybe_unused]] auto n = ::write(ready[1], &got, 1);
      char byte;
      n = ::read(release[0], &byte, 1);  // until the test is done
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char got = 'n';
    holds_ = ::read(ready[0], &got, 1) == 1 && got == 'y';
    ::close(ready[0]);
  }
  ~OtherProgram() {
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // Whether the child took what it was asked to.
  bool holds() const { return holds_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool holds_ = false;
};

}  // namespace testing_support
