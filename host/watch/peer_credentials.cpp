/*
 * Asks the kernel which process and user are at the other end of a UNIX socket, and lets only that
 * user or root watch.
 */
#include "host/watch/peer_credentials.h"

#include <sys/socket.h>

namespace host {

std::optional<PeerCredentials> peer_credentials(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // A reply of any other length counts as failure, like an error.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof credentials) {
    return std::nullopt;
  }
  return PeerCredentials{credentials.pid, credentials.uid};
}

bool may_watch(uid_t peer, uid_t door_user) {
  return peer == door_user || peer == 0;
}

}  // namespace host
