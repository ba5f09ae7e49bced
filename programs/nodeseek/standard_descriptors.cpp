#include "programs/nodeseek/standard_descriptors.h"

#include <sys/resource.h>

namespace {

// What a session opens at once at most: the signal pipe, the log, a
// console's terminal (twice, and its memory), the watch socket and its lock
// with a watcher or two, the drop file, two data files, a recording, a
// serial line.
constexpr int kDescriptorsNeeded = 16;

std::string shortage_text(int free) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  return "cannot start: only " + std::to_string(free) + " more file descriptor" +
         (free == 1 ? "" : "s") + " may be opened (RLIMIT_NOFILE is " +
         std::to_string(limit.rlim_cur) + "); a session needs " +
         std::to_string(kDescriptorsNeeded);
}

}  // namespace

StartDescriptors prepare_start_descriptors() {
  host::open_standard_descriptors();
  StartDescriptors start{host::InheritedDescriptors::at_start(), std::nullopt};
  const int free = host::free_descriptors(start.inherited, kDescriptorsNeeded);
  if (free < kDescriptorsNeeded) start.shortage = shortage_text(free);
  return start;
}
