// The live doors in the run directories, each asked for its session, and
// the table of them that nodeseek-watch prints.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "host/watch/watch_protocol.h"

namespace watcher {

struct LiveDoor {
  std::string socket_path;
  pid_t pid = 0;
  host::watch::SessionSummary summary;
};

struct DoorSearch {
  std::vector<LiveDoor> doors;        // by node, then process
  std::vector<std::string> problems;  // what the sysop should hear of
};

// Asks every door socket in `directories`; sockets that dead doors left are
// passed over in silence.
DoorSearch find_doors(const std::vector<std::string>& directories, int timeout_ms);

// One line per door under a header, in UTF-8.
std::string node_table(const std::vector<LiveDoor>& doors);

}  // namespace watcher
