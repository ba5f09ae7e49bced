#include "programs/watch/node_list.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "host/system/cp437.h"
#include "host/system/owner_only_directory.h"
#include "programs/watch/watch_client.h"

namespace watcher {

namespace {

// Digits at the front of `text`, taken off it; whether there was one.
bool take_digits(std::string_view& text) {
  size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  text.remove_prefix(n);
  return n > 0;
}

// node3.sock, node3-2.sock: a door's socket name (see node_socket.h).
bool is_socket_name(std::string_view name) {
  if (!name.starts_with("node") || !name.ends_with(".sock")) return false;
  name = name.substr(4, name.size() - 9);
  if (!take_digits(name)) return false;
  if (name.starts_with('-')) {
    name.remove_prefix(1);
    if (!take_digits(name)) return false;
  }
  return name.empty();
}

std::vector<std::string> socket_names(const std::string& directory) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (is_socket_name(entry->d_name)) names.emplace_back(entry->d_name);
  }
  return names;
}

void ask_door(const std::string& path, int timeout_ms, DoorSearch& search) {
  try {
    host::WatchClient door(path, timeout_ms);
    search.doors.push_back(LiveDoor{path, door.door_pid(), door.query(timeout_ms)});
  } catch (const host::WatchError& error) {
    if (!error.stale) search.problems.push_back(error.what());
  }
}

// A text from the drop file as the PC would show it: every byte its glyph,
// so nothing in it can act on the sysop's terminal.
std::string glyphs(const std::string& cp437, size_t width) {
  std::string out;
  size_t shown = 0;
  for (char c : cp437) {
    if (shown == width) break;
    host::append_utf8(out, host::cp437_glyph(static_cast<uint8_t>(c)));
    ++shown;
  }
  out.append(width - shown, ' ');
  return out;
}

std::string line(const LiveDoor& door) {
  const auto& s = door.summary;
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%5d min %3d:%02d %7d", s.minutes_left,
                s.idle_seconds / 60, s.idle_seconds % 60, static_cast<int>(door.pid));
  char node[8];
  std::snprintf(node, sizeof node, "%4d  ", s.node);
  return node + glyphs(s.caller, 25) + "  " + glyphs(s.link, 16) + numbers + "\n";
}

}  // namespace

DoorSearch find_doors(const std::vector<std::string>& directories, int timeout_ms) {
  DoorSearch search;
  for (const std::string& directory : directories) {
    if (::access(directory.c_str(), F_OK) != 0) continue;
    // Root may look at any user's doors; anyone else trusts only a
    // directory that nobody else can put sockets in.
    if (::geteuid() != 0) {
      if (const auto problem = host::owner_only_directory_problem(directory)) {
        search.problems.push_back(*problem);
        continue;
      }
    }
    for (const std::string& name : socket_names(directory)) {
      ask_door(directory + "/" + name, timeout_ms, search);
    }
  }
  std::sort(search.doors.begin(), search.doors.end(), [](const LiveDoor& a, const LiveDoor& b) {
    return std::tie(a.summary.node, a.pid) < std::tie(b.summary.node, b.pid);
  });
  return search;
}

std::string node_table(const std::vector<LiveDoor>& doors) {
  char header[96];
  std::snprintf(header, sizeof header, "%-4s  %-25s  %-16s%9s %6s %7s\n", "Node", "Caller", "Link",
                "Left", "Idle", "PID");
  std::string table = header;
  for (const LiveDoor& door : doors) table += line(door);
  return table;
}

}  // namespace watcher
