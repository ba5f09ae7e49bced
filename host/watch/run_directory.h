// The run directory where doors offer their local side: NODESEEK_RUNDIR, else
// $XDG_RUNTIME_DIR/nodeseek, else /tmp/nodeseek-<uid>; kept owner-only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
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

// What is wrong with an existing run directory: not a real directory, another
// user's, or open to others; nullopt when it is fit to use.
std::optional<std::string> run_directory_problem(const std::string& path);

// Creates the directory owner-only (0700), or accepts one that exists only
// when it is a real directory of this user that nobody else may enter.
// Throws std::runtime_error with a reason a sysop can act on.
void prepare_run_directory(const std::string& path);

}  // namespace host
