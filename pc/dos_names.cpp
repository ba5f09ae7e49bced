#include "pc/dos_names.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

namespace pc {

namespace {

std::vector<std::string> split_components(std::string_view name) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

// "NAME." is NAME with an empty extension; "." and ".." stay as they are.
std::string strip_trailing_dot(std::string component) {
  if (component.size() > 1 && component.back() == '.' && component != "..") component.pop_back();
  return component;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

// The entry of `dir` whose name equals `name` but for letter case. Where
// several do, the same one every time: the first in byte order.
std::optional<std::string> find_ignoring_case(const std::string& dir, const std::string& name) {
  const std::string where = dir.empty() ? "." : dir;
  std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(where.c_str()), ::closedir);
  if (!handle) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(handle.get())) {
    if (::strcasecmp(entry->d_name, name.c_str()) != 0) continue;
    if (!found || *found > entry->d_name) found = entry->d_name;
  }
  return found;
}

}  // namespace

ResolvedName resolve_dos_name(std::string_view dos_name) {
  // A name that is a path of this host as it stands is that file.
  if (!dos_name.empty() && exists(std::string(dos_name))) {
    return ResolvedName{std::string(dos_name), true, true};
  }
  if (dos_name.size() >= 2 && dos_name[1] == ':' &&
      ((dos_name[0] >= 'A' && dos_name[0] <= 'Z') || (dos_name[0] >= 'a' && dos_name[0] <= 'z'))) {
    dos_name.remove_prefix(2);
  }
  ResolvedName result;
  const bool absolute = !dos_name.empty() && (dos_name[0] == '\\' || dos_name[0] == '/');
  std::string path = absolute ? "/" : "";
  const std::vector<std::string> parts = split_components(dos_name);
  if (parts.empty()) {
    result.path = path;
    return result;
  }
  result.parent_found = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string name = strip_trailing_dot(parts[i]);
    std::string candidate = join(path, name);
    bool present = exists(candidate);
    if (!present) {
      if (auto match = find_ignoring_case(path, name)) {
        candidate = join(path, *match);
        present = true;
      }
    }
    path = std::move(candidate);
    if (i + 1 < parts.size() && !present) result.parent_found = false;
    if (i + 1 == parts.size()) result.found = present && result.parent_found;
  }
  result.path = path;
  return result;
}

}  // namespace pc
