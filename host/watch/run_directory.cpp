/*
 * Picks the run directory from the first non-empty of NODESEEK_RUNDIR and XDG_RUNTIME_DIR, else a
 * per-user /tmp path, and lists where watchers search.
 */
#include "host/watch/run_directory.h"

namespace host {

namespace {
std::string fallback_directory(uid_t uid) {
  return "/tmp/nodeseek-" + std::to_string(uid);
}

}  // namespace

std::string run_directory(const Environment& environment, uid_t uid) {
  if (const char* named = environment("NODESEEK_RUNDIR"); named && *named) return named;
  if (const char* runtime = environment("XDG_RUNTIME_DIR"); runtime && *runtime) {
    return std::string(runtime) + "/nodeseek";
  }
  return fallback_directory(uid);
}

std::vector<std::string> watch_directories(const Environment& environment, uid_t uid) {
  std::vector<std::string> directories{run_directory(environment, uid)};
  const char* named = environment("NODESEEK_RUNDIR");
  // A set NODESEEK_RUNDIR is searched alone; otherwise the /tmp fallback is added unless it is
  // already first, so no directory appears twice.
  if ((!named || !*named) && directories.front() != fallback_directory(uid)) {
    directories.push_back(fallback_directory(uid));
  }
  return directories;
}

}  // namespace host
