// Host calls that a signal may interrupt: the door traps its signals without
// SA_RESTART, so that a call that could wait for ever returns, and a call
// that only waits a moment (a terminal's mode, a short write) is made again.
#pragma once

#include <cerrno>

namespace host {

// Makes `call` again while it fails with EINTR; its last result.
template <typename Call>
auto retry_on_eintr(Call call) {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

}  // namespace host
