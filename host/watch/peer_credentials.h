// Who is at the other end of a UNIX socket (SO_PEERCRED), and who may watch
// a door: its own user, or root.
#pragma once

#include <sys/types.h>

#include <optional>

namespace host {

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
};

// The peer's credentials as the kernel took them at connect; nullopt when
// the descriptor is no connected UNIX socket.
std::optional<PeerCredentials> peer_credentials(int fd);

// Whether a process of `peer` may watch a door that runs as `door_user`.
bool may_watch(uid_t peer, uid_t door_user);

}  // namespace host
