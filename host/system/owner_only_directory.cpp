/*
 * Checks that a path is a real directory owned by the effective user with no rights for group or
 * others, and creates it with mode 0700 when it is absent. A problem comes back as text, or from
 * prepare_owner_only_directory as a runtime_error.
 */
#include "host/system/owner_only_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {
constexpr mode_t kOwnerOnly = 0700;

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}
}  // namespace

std::optional<std::string> owner_only_directory_problem(const std::string& path) {
  struct stat info {};
  // lstat does not follow a symbolic link, so a link at the path fails as not a directory.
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

void prepare_owner_only_directory(const std::string& path) {
  if (::mkdir(path.c_str(), kOwnerOnly) == 0) {
    // The umask may have taken rights away, never added them; set exactly.
    if (::chmod(path.c_str(), kOwnerOnly) != 0) {
      throw std::runtime_error(path + ": " + std::strerror(errno));
    }
    return;
  }
  // A path that already exists is kept only if it passes the same checks.
  if (errno != EEXIST) throw std::runtime_error(path + ": " + std::strerror(errno));
  if (const auto problem = owner_only_directory_problem(path)) throw std::runtime_error(*problem);
}

}  // namespace host
