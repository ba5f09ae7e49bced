// nodeseek-watch attached to one door: the door's screen on this terminal,
// drawn by the door's own console renderer, and this terminal's keys on the
// door's local keyboard, until Ctrl-] or the end of the session.
#pragma once

#include "programs/watch/watch_client.h"

namespace watcher {

enum class AttachEnd { kDetached, kSessionEnded };

// Needs the controlling terminal; throws std::runtime_error without one,
// and host::WatchError when the door talks nonsense.
AttachEnd attach(host::WatchClient& door);

}  // namespace watcher
