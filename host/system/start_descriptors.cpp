/*
 * Secures descriptors 0-2 by opening /dev/null on any closed one, and records the descriptors
 * inherited at start as a sorted list. The list comes from /proc/self/fd or, failing that, from
 * probing each number. free_descriptors counts that list against RLIMIT_NOFILE to say how many
 * more may be opened.
 */
#include "host/system/start_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "host/system/text.h"

namespace host {

namespace {

bool is_open(int fd) {
  // Only EBADF means closed; any other failure of F_GETFD still counts the number as taken.
  return ::fcntl(fd, F_GETFD) >= 0 || errno != EBADF;
}

// /proc lists them; without /proc, each number up to the limit is asked
// (a few thousand at most).
constexpr int kProbeLimit = 4096;

std::vector<int> listed_in_proc() {
  std::vector<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return fds;
  // The directory's own descriptor is open only for this listing, so it is left out.
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const auto fd = parse_non_negative(std::string_view(entry->d_name));
    // Entries such as "." and ".." fail the parse and are skipped.
    if (fd && *fd != own) fds.push_back(*fd);
  }
  ::closedir(dir);
  return fds;
}

std::vector<int> probed() {
  std::vector<int> fds;
  rlimit limit{};
  // A limit under 4096 is probed in full; a failed getrlimit or a larger limit stops at 4096.
  const int highest = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < kProbeLimit
                          ? static_cast<int>(limit.rlim_cur)
                          : kProbeLimit;
  for (int fd = 0; fd < highest; ++fd) {
    if (is_open(fd)) fds.push_back(fd);
  }
  return fds;
}

}  // namespace

void open_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (is_open(fd)) continue;
    // The lowest free number is this one: the ones below are open.
    const int null = ::open("/dev/null", O_RDWR);
    // open takes the lowest free number, which is fd here, so the descriptor stays open; any other
    // number is closed again.
    if (null >= 0 && null != fd) ::close(null);
  }
}

InheritedDescriptors InheritedDescriptors::at_start() {
  std::vector<int> fds = listed_in_proc();
  // An empty list means /proc was not readable, since a running process has at least the
  // descriptors opened above.
  if (fds.empty()) fds = probed();
  // Sorted so that contains can use binary_search.
  std::sort(fds.begin(), fds.end());
  return InheritedDescriptors(std::move(fds));
}

bool InheritedDescriptors::contains(int fd) const {
  return std::binary_search(fds_.begin(), fds_.end(), fd);
}

int free_descriptors(const InheritedDescriptors& open, int enough) {
  rlimit limit{};
  // For example a limit of 1024 with 0, 1, 2, 5 and 2000 inherited: four are below it, so
  // min(enough, 1020).
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= static_cast<rlim_t>(kProbeLimit)) {
    return enough;
  }
  const int highest = static_cast<int>(limit.rlim_cur);
  const auto below = std::count_if(open.fds().begin(), open.fds().end(),
                                   [highest](int fd) { return fd < highest; });
  return std::min(enough, highest - static_cast<int>(below));
}

}  // namespace host
