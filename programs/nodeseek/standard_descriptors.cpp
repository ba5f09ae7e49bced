#include "programs/nodeseek/standard_descriptors.h"

#include <sys/resource.h>

namespace {

// What a session opens at once at most: the signal pipe, the wake timer, the
// log and its own descriptor on standard error, a console's terminal (twice,
// and its memory), the watch socket and its lock with a watcher or two, the
// drop file, two data files, a recording, a serial line, and one for what
// curses reads while it starts.
constexpr int kDescriptorsNeeded = 18;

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
  // A descriptor 0-2 the door opens on /dev/null is none it was given.
  StartDescriptors start{host::InheritedDescriptors::at_start(), std::nullopt};
  host::open_standard_descriptors();
  const int free =
      host::free_descriptors(host::InheritedDescriptors::at_start(), kDescriptorsNeeded);
  if (free < kDescriptorsNeeded) start.shortage = shortage_text(free);
  return start;
}
