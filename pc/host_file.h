// The host file behind a DOS name, opened as a DOS program may have it: a
// regular file only, never waiting for a FIFO or a device to open, and never
// through a symbolic link as its last component when it may be written.
#pragma once

#include <string>

#include "host/system/fd.h"

namespace pc {

struct HostFile {
  host::UniqueFd fd;
  int error = 0;        // errno when there is no descriptor
  std::string refusal;  // the path, and why a file that is there was refused: for the sysop
};

// `flags` is O_RDONLY, O_WRONLY or O_RDWR, with O_CREAT, O_TRUNC or O_APPEND.
// A file that is not a regular file counts as missing (ENOENT); a link that
// would be written through is refused (ELOOP).
HostFile open_host_file(const std::string& path, int flags);

}  // namespace pc
