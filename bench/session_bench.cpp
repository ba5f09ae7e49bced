// Benchmarks of the built program with a caller on a pseudo-terminal: the
// area-code scan against a plain fgets loop, a listing where every line
// matches, the peak memory of that run, the CPU used while the door waits at
// "Command? " (alone, and with nodeseek-watch attached), and the echo
// latency of a typed key.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/drop_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A DOOR.SYS for a remote caller on COM1 with page length 0.
std::string door_sys() {
  testing_support::DoorSys d;
  d.speed = "38400";
  d.locked_speed = "38400";
  d.name = "BENCH CALLER";
  d.city = "ANYWHERE";
  d.password = "";
  d.calls = "1";
  d.last_call_date = "01/01/94";
  d.seconds_left = "36000";
  d.minutes_left = "600";
  d.page_length = "0";
  d.conferences = "";
  d.user_record = "2";
  return d.text();
}

void write_list(const fs::path& path, size_t lines, bool all_match) {
  std::ofstream out(path, std::ios::binary);
  std::string line(75, ' ');
  for (size_t i = 0; i < lines; ++i) {
    std::snprintf(line.data(), 16, "%03d-555-%04zu   ",
                  all_match ? 212 : 300 + static_cast<int>(i % 600), i % 10000);
    line[15] = ' ';
    std::memcpy(line.data() + 15, "Springfield, IL        Bench Board BBS                9*    ",
                60);
    out << line << "\r\n";
  }
}

class Caller {
 public:
  Caller(const std::string& program, const fs::path& dir) {
    winsize size{25, 80, 0, 0};
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      const int log = ::open("stderr.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(log, 2);
      ::setenv("NODESEEK_LINK", "stdio", 1);
      ::setenv("NODESEEK_CONSOLE", "none", 1);
      ::setenv("NODESEEK_RUNDIR", (dir / "run").c_str(), 1);
      // The door's own bytes and costs: no probe of the caller's terminal.
      ::setenv("NODESEEK_TERMINAL", "ansi", 1);
      // BENCH_WRAPPER, when set, runs the door under another program (callgrind).
      std::vector<std::string> words;
      if (const char* wrapper = std::getenv("BENCH_WRAPPER")) {
        std::istringstream in(wrapper);
        for (std::string word; in >> word;) words.push_back(word);
      }
      words.push_back(program);
      words.push_back("DOOR.SYS");
      std::vector<char*> args;
      for (std::string& word : words) args.push_back(word.data());
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Caller() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
  }
  pid_t pid() const { return pid_; }
  void type(const std::string& keys) {
    [[maybe_unused]] auto n = ::write(master_, keys.data(), keys.size());
  }
  // Reads until `text` has arrived; counts the bytes read.
  bool wait_for(const std::string& text, int timeout_s = 600) {
    const auto deadline = Clock::now() + std::chrono::seconds(timeout_s);
    while (Clock::now() < deadline) {
      pollfd pfd{master_, POLLIN, 0};
      if (::poll(&pfd, 1, 100) <= 0) continue;
      char buffer[1 << 16];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) {  // the child has not opened its side yet
        ::usleep(10'000);
        continue;
      }
      bytes_ += static_cast<uint64_t>(n);
      tail_.append(buffer, static_cast<size_t>(n));
      if (tail_.find(text) != std::string::npos) {
        tail_.clear();
        return true;
      }
      if (tail_.size() > 4096) tail_.erase(0, tail_.size() - 256);
    }
    std::fprintf(stderr, "session_bench: \"%s\" never came\n", text.c_str());
    return false;
  }
  uint64_t bytes() const { return bytes_; }
  // Waits for the program to end by itself; whether it did.
  bool wait_exit() {
    for (int i = 0; i < 6000; ++i) {
      char buffer[4096];
      pollfd pfd{master_, POLLIN, 0};
      if (::poll(&pfd, 1, 100) > 0 && ::read(master_, buffer, sizeof buffer) < 0) {
        ::usleep(10'000);
      }
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
    }
    return false;
  }
  void reset_bytes() { bytes_ = 0; }
  // One key and the time until its echo arrives.
  double echo_ms(char key) {
    const auto start = Clock::now();
    type(std::string(1, key));
    char c = 0;
    while (::read(master_, &c, 1) == 1 && c != key) {
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  uint64_t bytes_ = 0;
  std::string tail_;
};

// nodeseek-watch attached to node 1 on a terminal of its own, whose output
// a thread reads away.
class Watcher {
 public:
  Watcher(const std::string& program, const fs::path& dir) {
    winsize size{25, 80, 0, 0};
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::setenv("NODESEEK_RUNDIR", (dir / "run").c_str(), 1);
      ::setenv("TERM", "xterm", 1);
      ::execl(program.c_str(), program.c_str(), "1", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    reader_ = std::thread([this] {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(master_, buffer, sizeof buffer)) > 0) bytes_ += static_cast<uint64_t>(n);
    });
  }
  ~Watcher() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    reader_.join();
    ::close(master_);
  }
  pid_t pid() const { return pid_; }
  // Whether it has drawn the door's screen.
  bool wait_for_screen() {
    for (int i = 0; i < 100 && bytes_ < 2000; ++i) ::usleep(50'000);
    return bytes_ >= 2000;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::atomic<uint64_t> bytes_{0};
  std::thread reader_;
};

long proc_status_kb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return -1;
}

// The time the process has run, from the scheduler (schedstat), which counts
// every nanosecond where tick-based counters round a sleeping door down.
double proc_cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns / 1e9;
}

// The share of one CPU a process uses over `seconds` of wall time.
double cpu_share_while_waiting(pid_t pid, int seconds) {
  const double cpu0 = proc_cpu_seconds(pid);
  const double wall0 = bench::wall_seconds();
  ::sleep(static_cast<unsigned>(seconds));
  return 100.0 * (proc_cpu_seconds(pid) - cpu0) / (bench::wall_seconds() - wall0);
}

double fgets_seconds(const fs::path& list) {
  const double start = bench::wall_seconds();
  FILE* f = std::fopen(list.c_str(), "r");
  char line[80];
  long matches = 0;
  while (std::fgets(line, sizeof line, f)) matches += std::strncmp(line, "000", 3) == 0;
  std::fclose(f);
  const double seconds = bench::wall_seconds() - start;
  return matches >= 0 ? seconds : 0;
}

void start_session(Caller& caller) {
  caller.wait_for("Press (Enter) to continue:");
  caller.type("\r");
  caller.wait_for("Command? ");
}

}  // namespace

// Arguments: the program, the number of list lines (default 1000000), the
// seconds to wait at the prompt (default 60); or --listing-only and the
// number of lines.
// The listing alone, every line matching, page length 0, to the end of the
// session: what bench/run.sh counts the instructions of, with the door run
// under callgrind (BENCH_WRAPPER).
int listing_only(const std::string& program, size_t lines, const fs::path& dir) {
  write_list(dir / "BBSROLL", lines, true);
  bool ended = false;
  {
    Caller caller(program, dir);
    start_session(caller);
    caller.type("a\r");
    caller.wait_for("Main Menu: ");
    caller.type("212\r");
    caller.wait_for("End Of List.");
    caller.type(" ");
    caller.wait_for("Command? ");
    caller.type("x\r");
    ended = caller.wait_exit();
  }
  fs::remove_all(dir);
  return ended ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string program = fs::absolute(argv[1]).string();
  if (argc > 3 && std::string(argv[2]) == "--listing-only") {
    const fs::path scratch =
        fs::temp_directory_path() / ("nodeseek-bench-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    std::ofstream(scratch / "DOOR.SYS", std::ios::binary) << door_sys();
    std::ofstream(scratch / "nodeseek.cfg") << "D (no area-code check)\r\n";
    return listing_only(program, std::stoul(argv[3]), scratch);
  }
  const size_t lines = argc > 2 ? std::stoul(argv[2]) : 1'000'000;
  const fs::path dir = fs::temp_directory_path() / ("nodeseek-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "DOOR.SYS", std::ios::binary) << door_sys();
  std::ofstream(dir / "nodeseek.cfg") << "D (no area-code check)\r\n";
  std::ofstream(dir / "inst.doc") << "bench\r\n";
  const int wait_seconds = argc > 3 ? std::stoi(argv[3]) : 60;

  {  // The scan with no match, against fgets over the same file.
    write_list(dir / "BBSROLL", lines, false);
    const double plain = fgets_seconds(dir / "BBSROLL");
    Caller caller(program, dir);
    start_session(caller);
    caller.type("a\r");
    caller.wait_for("Main Menu: ");
    const double start = bench::wall_seconds();
    caller.type("000\r");
    caller.wait_for("End Of List.");
    const double door = bench::wall_seconds() - start;
    const double ratio = door / plain;
    bench::report("area-code scan, no match, against a plain fgets loop", ratio, "x", "<= 1.2",
                  ratio <= 1.2);
  }
  {  // Every line matches, page length 0, to the caller's pipe.
    write_list(dir / "BBSROLL", lines, true);
    Caller caller(program, dir);
    start_session(caller);
    caller.type("a\r");
    caller.wait_for("Main Menu: ");
    caller.reset_bytes();
    const double start = bench::wall_seconds();
    caller.type("212\r");
    caller.wait_for("End Of List.");
    const double seconds = bench::wall_seconds() - start;
    const double rate = static_cast<double>(caller.bytes()) / seconds / 1e6;
    bench::report("listing where every line matches, caller output", rate, "MB/s", ">= 125",
                  rate >= 125);
    const double peak_mb = static_cast<double>(proc_status_kb(caller.pid(), "VmHWM:")) / 1024.0;
    bench::report("peak resident memory of that run", peak_mb, "MB", "< 4", peak_mb < 4);
    caller.type(" ");
    caller.wait_for("Command? ");

    const double share = cpu_share_while_waiting(caller.pid(), wait_seconds);
    bench::report("CPU while waiting at \"Command? \"", share, "%", "< 0.2", share < 0.2);
    {
      Watcher watcher((fs::path(program).parent_path() / "nodeseek-watch").string(), dir);
      if (watcher.wait_for_screen()) {
        const double watched = cpu_share_while_waiting(caller.pid(), wait_seconds);
        bench::report("the same with nodeseek-watch attached", watched, "%", "< 0.2",
                      watched < 0.2);
        const double own = cpu_share_while_waiting(watcher.pid(), wait_seconds);
        bench::report("CPU of nodeseek-watch meanwhile", own, "%", "< 0.2", own < 0.2);
      } else {
        std::fprintf(stderr, "session_bench: nodeseek-watch never drew the screen\n");
      }
    }

    std::vector<double> latencies;
    for (int i = 0; i < 200; ++i) {
      latencies.push_back(caller.echo_ms('q'));
      caller.type("\b");
      caller.wait_for("\b \b");
    }
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies[latencies.size() / 2];
    bench::report("key echo latency over the pty, median", median, "ms", "< 1", median < 1);
  }
  fs::remove_all(dir);
}
