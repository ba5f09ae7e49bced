// A directory only its owner may use, such as the doors' run directory or a
// directory of session recordings: made 0700, or taken as it is only when it
// is a real directory of this user that nobody else may enter.
#pragma once

#include <optional>
#include <string>

namespace host {

// What is wrong with an existing directory: not a real directory, another
// user's, or open to others; nullopt when it is fit to use.
std::optional<std::string> owner_only_directory_problem(const std::string& path);

// Creates the directory owner-only (0700), or accepts one that exists only
// when owner_only_directory_problem finds nothing wrong. Throws
// std::runtime_error with a reason a sysop can act on.
void prepare_owner_only_directory(const std::string& path);

}  // namespace host
