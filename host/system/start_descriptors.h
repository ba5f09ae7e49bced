// The descriptors a program starts with: standard input, output and error
// opened on /dev/null where it was started without them, so that nothing of
// its own takes their numbers (a signal pipe on descriptor 0 would be read
// as the caller's keys); the others it inherited, which alone may be handed
// to it by number (a DOOR32.SYS's comm handle); and how many more it may
// open.
#pragma once

#include <utility>
#include <vector>

namespace host {

// Opens /dev/null on each of descriptors 0-2 that is closed. Runs before
// anything else is opened.
void open_standard_descriptors();

class InheritedDescriptors {
 public:
  // The descriptors open now; taken at the start, before anything is opened.
  static InheritedDescriptors at_start();
  explicit InheritedDescriptors(std::vector<int> fds) : fds_(std::move(fds)) {}

  bool contains(int fd) const;
  const std::vector<int>& fds() const { return fds_; }

 private:
  std::vector<int> fds_;  // in order
};

// How many more descriptors this process may open under RLIMIT_NOFILE, the
// open ones `open` counted against it; a limit beyond any need counts as
// `enough`.
int free_descriptors(const InheritedDescriptors& open, int enough);

}  // namespace host
