// Benchmark of many nodes waiting at once: a thousand doors, each with its
// caller on pipes at "Command? ", and the CPU they use together, from each
// process's scheduler time (/proc/PID/schedstat), which counts every
// nanosecond a process ran where tick-based counters round a sleeping door's
// use down to nothing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/drop_files.h"

namespace {

namespace fs = std::filesystem;

// One door on a node directory of its own (each has its own PCBOARD.SYS,
// which a door holds locked), its caller on two pipes.
struct Node {
  pid_t pid = -1;
  int from_door = -1;
  int to_door = -1;
  std::string seen;
  int stage = 0;  // 0 starting, 1 Enter typed, 2 at "Command? "
};

void start(Node& node, const std::string& program, const fs::path& dir, const fs::path& run_dir) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
  node.pid = ::fork();
  if (node.pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::setenv("NODESEEK_LINK", "stdio", 1);
    ::setenv("NODESEEK_CONSOLE", "none", 1);
    ::setenv("NODESEEK_LOG", "none", 1);
    ::setenv("NODESEEK_RUNDIR", run_dir.c_str(), 1);
    // Straight to the prompt: no probe of the caller's terminal to wait out.
    ::setenv("NODESEEK_TERMINAL", "ansi", 1);
    ::execl(program.c_str(), program.c_str(), "PCBOARD.SYS", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  node.to_door = in[1];
  node.from_door = out[0];
  ::fcntl(node.from_door, F_SETFL, O_NONBLOCK);
}

// Reads what a door sent and types Enter at the banner's question.
void advance(Node& node) {
  char buffer[8192];
  ssize_t n;
  while ((n = ::read(node.from_door, buffer, sizeof buffer)) > 0) {
    node.seen.append(buffer, static_cast<size_t>(n));
  }
  if (node.stage == 0 && node.seen.find("Press (Enter) to continue:") != std::string::npos) {
    node.seen.clear();
    [[maybe_unused]] const ssize_t w = ::write(node.to_door, "\r", 1);
    node.stage = 1;
  } else if (node.stage == 1 && node.seen.find("Command? ") != std::string::npos) {
    node.stage = 2;
  }
  if (node.seen.size() > 8192) node.seen.erase(0, node.seen.size() - 64);
}

// Starts the doors a batch at a time and brings every one to "Command? ".
bool bring_to_prompt(std::vector<Node>& nodes, const std::string& program, const fs::path& base) {
  constexpr size_t kBatch = 50;
  size_t started = 0;
  const double deadline = bench::wall_seconds() + 600;
  for (;;) {
    size_t waiting = 0;
    for (size_t i = 0; i < started; ++i) waiting += nodes[i].stage < 2;
    if (started == nodes.size() && waiting == 0) return true;
    if (bench::wall_seconds() > deadline) return false;
    while (started < nodes.size() && waiting < kBatch) {
      const fs::path dir = base / ("node" + std::to_string(started));
      start(nodes[started], program, dir, base / "run");
      ++started;
      ++waiting;
    }
    std::vector<pollfd> fds;
    std::vector<size_t> which;
    for (size_t i = 0; i < started; ++i) {
      if (nodes[i].stage < 2) {
        fds.push_back({nodes[i].from_door, POLLIN, 0});
        which.push_back(i);
      }
    }
    if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
    for (size_t k = 0; k < fds.size(); ++k) {
      if (fds[k].revents) advance(nodes[which[k]]);
    }
  }
}

// Nanoseconds the process has run, from the first field of schedstat.
uint64_t run_ns(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  uint64_t ns = 0;
  in >> ns;
  return ns;
}

uint64_t total_run_ns(const std::vector<Node>& nodes) {
  uint64_t total = 0;
  for (const Node& node : nodes) total += run_ns(node.pid);
  return total;
}

void make_nodes(const fs::path& base, size_t count) {
  fs::create_directories(base / "run");
  const std::string drop_file = testing_support::PcboardSys().as_string();
  for (size_t i = 0; i < count; ++i) {
    const fs::path dir = base / ("node" + std::to_string(i));
    fs::create_directories(dir);
    std::ofstream(dir / "PCBOARD.SYS", std::ios::binary) << drop_file;
    std::ofstream(dir / "nodeseek.cfg") << "D\r\n";
  }
}

}  // namespace

// Arguments: the program, the number of doors (default 1000), the seconds
// to measure (default 125).
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ::signal(SIGPIPE, SIG_IGN);
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;  // two pipes a door
  ::setrlimit(RLIMIT_NOFILE, &files);
  const std::string program = fs::absolute(argv[1]).string();
  const size_t count = argc > 2 ? std::stoul(argv[2]) : 1000;
  const int seconds = argc > 3 ? std::stoi(argv[3]) : 125;
  const fs::path base =
      fs::temp_directory_path() / ("nodeseek-waiting-" + std::to_string(::getpid()));
  make_nodes(base, count);
  std::vector<Node> nodes(count);
  if (bring_to_prompt(nodes, program, base)) {
    ::sleep(2);  // the start's last output settles
    const uint64_t before = total_run_ns(nodes);
    const double wall0 = bench::wall_seconds();
    ::sleep(static_cast<unsigned>(seconds));
    const double wall = bench::wall_seconds() - wall0;
    const double share = 100.0 * static_cast<double>(total_run_ns(nodes) - before) / 1e9 / wall;
    char what[96];
    std::snprintf(what, sizeof what, "%zu doors waiting at \"Command? \", CPU together", count);
    bench::report(what, share, "% core", "< 2", share < 2);
    std::printf("%-58s %12.3f %-6s\n", "  each door", share / static_cast<double>(count), "%");
  } else {
    std::fprintf(stderr, "waiting_nodes_bench: not every door reached \"Command? \"\n");
  }
  for (Node& node : nodes) {
    if (node.pid > 0) ::kill(node.pid, SIGKILL);
  }
  for (Node& node : nodes) {
    if (node.pid > 0) ::waitpid(node.pid, nullptr, 0);
    ::close(node.from_door);
    ::close(node.to_door);
  }
  fs::remove_all(base);
}
