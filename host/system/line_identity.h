// Whether two descriptors, or a descriptor and a device, are the same line:
// one terminal (the same device), or one socket or pipe (the same inode).
#pragma once

#include <string>

namespace host {

// False when either cannot be looked at.
bool same_line(int fd_a, int fd_b);
bool same_line(int fd, const std::string& device_path);

}  // namespace host
