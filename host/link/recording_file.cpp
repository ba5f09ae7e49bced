#include "host/link/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "host/system/owner_only_directory.h"

namespace host {

namespace {
std::runtime_error failure(const std::string& path) {
  return std::runtime_error(path + ": " + std::strerror(errno));
}
}  // namespace

std::optional<RecordingSetting> parse_recording_setting(std::string_view directory,
                                                        std::string_view record_input) {
  if (record_input != "" && record_input != "0" && record_input != "1") return std::nullopt;
  return RecordingSetting{std::string(directory), record_input == "1"};
}

std::string recording_file_name(int node, const LocalTime& start, pid_t pid) {
  char name[96];
  std::snprintf(name, sizeof name, "node%d-%04d%02d%02d-%02d%02d%02d-%ld.cast", node, start.year,
                start.month, start.day, start.hour, start.minute, start.second,
                static_cast<long>(pid));
  return name;
}

// The directory gets the run directory's rules. It is then opened without
// following a link and looked at again through that handle, so the file is
// made in the directory that was checked.
UniqueFd create_recording_file(const std::string& directory, const std::string& name) {
  prepare_owner_only_directory(directory);
  UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) throw failure(directory);
  struct stat info {};
  if (::fstat(dir.get(), &info) != 0) throw failure(directory);
  if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    throw std::runtime_error(directory + " changed while it was being checked");
  }
  // O_NONBLOCK for a file system that honours it: the door never waits on
  // its recording.
  const std::string path = directory + "/" + name;
  UniqueFd file(::openat(dir.get(), name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!file.valid()) throw failure(path);
  // The umask may have taken the owner's rights; the owner keeps them.
  if (::fchmod(file.get(), 0600) != 0) {
    const std::runtime_error error = failure(path);
    ::unlinkat(dir.get(), name.c_str(), 0);
    throw error;
  }
  return file;
}

}  // namespace host
