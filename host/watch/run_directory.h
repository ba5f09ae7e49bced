// The run directory where doors offer their local side: NODESEEK_RUNDIR, else
// $XDG_RUNTIME_DIR/nodeseek, else /tmp/nodeseek-<uid>; kept owner-only
// (host/system/owner_only_directory.h).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace host {

// Looks a variable up; nullptr when it is unset.
using Environment = std::function<const char*(const char* name)>;

std::string run_directory(const Environment& environment, uid_t uid);
// Where a watcher looks: the door's rule, and /tmp/nodeseek-<uid> as well
// when the rule gives another directory, since a door that a BBS starts
// often has no XDG_RUNTIME_DIR where the sysop's login has one.
std::vector<std::string> watch_directories(const Environment& environment, uid_t uid);

}  // namespace host
