// DOS file names on a Linux file system: a name that is a host path as it
// stands is that file; otherwise a drive letter is ignored, `\` and `/` both
// separate, each component matches case-insensitively (its exact case first),
// and a trailing dot stands for an empty extension.
#pragma once

#include <string>
#include <string_view>

namespace pc {

struct ResolvedName {
  std::string path;           // the host path, with every component that exists matched
  bool parent_found = false;  // every directory on the way exists
  bool found = false;         // the file itself exists
};

ResolvedName resolve_dos_name(std::string_view dos_name);

}  // namespace pc
