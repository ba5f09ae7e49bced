// Writing to a descriptor that others share (standard error, a log that is
// a FIFO) without ever waiting: on a terminal, a pipe or a FIFO through a
// non-blocking descriptor of its own on the same file, on a socket with
// send's own flag; a regular file takes its bytes at once, as it is.
#pragma once

#include <sys/types.h>

#include <string_view>

#include "host/system/fd.h"

namespace host {

class NonBlockingWriter {
 public:
  // `fd` stays its owner's, and must outlive the writer. One that others
  // share gets a descriptor of the writer's own whatever its flags now,
  // since whoever shares it may clear O_NONBLOCK at any time; one that is
  // not shared and was opened non-blocking is written as it is.
  NonBlockingWriter(int fd, bool shared);

  // Writes what the descriptor takes now: the count, or -1 with errno set
  // (EAGAIN when it is full).
  ssize_t write_now(std::string_view bytes);

 private:
  enum class Way { kAsItIs, kOwnDescriptor, kSocket, kWhenReady };

  int fd_;
  UniqueFd own_;
  Way way_ = Way::kAsItIs;
};

}  // namespace host
