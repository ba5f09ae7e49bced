#include "host/watch/run_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {
constexpr mode_t kOwnerOnly = 0700;

std::string fallback_directory(uid_t uid) {
  return "/tmp/nodeseek-" + std::to_string(uid);
}

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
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
  if ((!named || !*named) && directories.front() != fallback_directory(uid)) {
    directories.push_back(fallback_directory(uid));
  }
  return directories;
}

std::optional<std::string> run_directory_problem(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return path + ": " + std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return path + " is not a directory";
  if (info.st_uid != ::geteuid()) {
    return path + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  }
  if ((info.st_mode & 077) != 0) {
    return path + " is open to others (mode " + octal(info.st_mode) +
           "); give the doors a directory of their own, mode 0700";
  }
  return std::nullopt;
}

void prepare_run_directory(const std::string& path) {
  if (::mkdir(path.c_str(), kOwnerOnly) == 0) {
    // The umask may have taken rights away, never added them; set exactly.
    if (::chmod(path.c_str(), kOwnerOnly) != 0) {
      throw std::runtime_error(path + ": " + std::strerror(errno));
    }
    return;
  }
  if (errno != EEXIST) throw std::runtime_error(path + ": " + std::strerror(errno));
  if (const auto problem = run_directory_problem(path)) throw std::runtime_error(*problem);
}

}  // namespace host
