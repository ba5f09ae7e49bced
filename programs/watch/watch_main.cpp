// nodeseek-watch: lists the nodes whose doors are running, or attaches to
// one of them in this terminal (Ctrl-] detaches).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/system/text.h"
#include "host/watch/run_directory.h"
#include "programs/watch/attach.h"
#include "programs/watch/node_list.h"
#include "programs/watch/watch_client.h"

namespace {

// Each door gets this long to answer, both while searching and when the attach connection greets
// it.
constexpr int kAnswerTimeoutMs = 2000;
// Exit status for arguments that cannot be parsed.
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: nodeseek-watch             list the nodes whose doors are running\n"
    "       nodeseek-watch NODE [PID]  attach to the door on NODE (Ctrl-] detaches)\n"
    "       nodeseek-watch --version   print the version\n";

// Joins the texts with ", ": {"a", "b", "c"} gives "a, b, c", and an empty list gives "".
std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += (out.empty() ? "" : ", ") + text;
  return out;
}

// Every problem is printed to stderr before the doors are returned, so both list and choose report
// them.
watcher::DoorSearch search() {
  watcher::DoorSearch found =
      watcher::find_doors(host::watch_directories(std::getenv, ::geteuid()), kAnswerTimeoutMs);
  for (const std::string& problem : found.problems) {
    std::fprintf(stderr, "nodeseek-watch: %s\n", problem.c_str());
  }
  return found;
}

int list() {
  const watcher::DoorSearch found = search();
  if (found.doors.empty()) {
    std::printf("No door is running (looked in %s).\n",
                joined(host::watch_directories(std::getenv, ::geteuid())).c_str());
    return 0;
  }
  std::fputs(watcher::node_table(found.doors).c_str(), stdout);
  return 0;
}

// The one door on `node` (with `pid`, when given), or nullopt after saying
// why there is none.
std::optional<watcher::LiveDoor> choose(int node, std::optional<int> pid) {
  std::vector<watcher::LiveDoor> candidates;
  for (const auto& door : search().doors) {
    if (door.summary.node == node && (!pid || door.pid == *pid)) candidates.push_back(door);
  }
  // Only a single match is returned. When several doors share the node and no PID was given, their
  // table is printed so the user can run again with one PID.
  if (candidates.size() == 1) return candidates.front();
  if (candidates.empty()) {
    std::fprintf(stderr, "nodeseek-watch: no door is running on node %d%s\n", node,
                 pid ? (" with PID " + std::to_string(*pid)).c_str() : "");
  } else {
    std::fprintf(stderr,
                 "nodeseek-watch: %zu doors are running on node %d; name one by its PID:\n%s",
                 candidates.size(), node, watcher::node_table(candidates).c_str());
  }
  return std::nullopt;
}

int attach(int node, std::optional<int> pid) {
  const auto door = choose(node, pid);
  if (!door) return 1;
  // A new connection is made to the chosen socket, so a door that ended after the search shows up
  // here as an exception. The catch covers both WatchError and the runtime_error that attach
  // throws when there is no controlling terminal.
  try {
    host::WatchClient client(door->socket_path, kAnswerTimeoutMs);
    const watcher::AttachEnd end = watcher::attach(client);
    if (end == watcher::AttachEnd::kDetached) {
      std::printf("Detached from node %d; the session goes on.\n", node);
    } else {
      std::printf("The session on node %d has ended.\n", node);
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "nodeseek-watch: node %d: %s\n", node, error.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return list();
  if (args[0] == "-h" || args[0] == "--help") {
    std::fputs(kUsageText, stdout);
    return 0;
  }
  if (args[0] == "--version" && args.size() == 1) {
    std::printf("nodeseek-watch %s\n", NODESEEK_VERSION);
    return 0;
  }
  const auto node = host::parse_non_negative(args[0]);
  // A second argument must parse too, and more than two arguments give the usage text. For
  // example, "nodeseek-watch 3 x" leaves pid empty with two arguments and exits with kUsage.
  const auto pid = args.size() == 2 ? host::parse_non_negative(args[1]) : std::nullopt;
  if (!node || args.size() > 2 || (args.size() == 2 && !pid)) {
    std::fputs(kUsageText, stderr);
    return kUsage;
  }
  return attach(*node, pid);
}
