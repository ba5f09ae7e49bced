// Benchmarks of a door's two ends as a BBS sees them: the time from starting
// the program to the first byte of its banner, and from the caller hanging
// up (or the BBS asking it to end while the caller reads nothing) to the
// process gone with PCBOARD.SYS written back; on standard input and output (a
// pseudo-terminal, or pipes) and on a telnet socket (fd:N).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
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

enum class Line { kStdio, kPipes, kTelnet };

const char* line_name(Line line) {
  switch (line) {
    case Line::kStdio:
      return "stdio";
    case Line::kPipes:
      return "stdio on pipes";
    case Line::kTelnet:
      return "telnet";
  }
  return "";
}

// A door started with its caller on a pseudo-terminal or a loopback socket.
class Door {
 public:
  Door(const std::string& program, const fs::path& dir, Line line) : line_(line) {
    int door_end = -1;
    int to_door[2] = {-1, -1}, from_door[2] = {-1, -1};
    if (line == Line::kStdio) {
      winsize size{25, 80, 0, 0};
      start_ = bench::wall_seconds();
      pid_ = ::forkpty(&caller_, nullptr, nullptr, &size);
    } else if (line == Line::kPipes) {
      if (::pipe2(to_door, O_CLOEXEC) != 0 || ::pipe2(from_door, O_CLOEXEC) != 0) return;
      caller_ = from_door[0];
      caller_out_ = to_door[1];
      start_ = bench::wall_seconds();
      pid_ = ::fork();
    } else {
      connect_pair(caller_, door_end);
      start_ = bench::wall_seconds();
      pid_ = ::fork();
    }
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      const int log = ::open("stderr.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(log, 2);
      ::setenv("NODESEEK_CONSOLE", "none", 1);
      ::setenv("NODESEEK_LOG", "none", 1);
      ::setenv("NODESEEK_RUNDIR", (dir / "run").c_str(), 1);
      // The door's own start: no wait for a terminal to tell what it is.
      ::setenv("NODESEEK_TERMINAL", "ansi", 1);
      if (line == Line::kTelnet) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(door_end, 3);
        ::setenv("NODESEEK_LINK", "fd:3", 1);
      } else {
        if (line == Line::kPipes) {
          ::dup2(to_door[0], 0);
          ::dup2(from_door[1], 1);
        }
        ::setenv("NODESEEK_LINK", "stdio", 1);
      }
      ::execl(program.c_str(), program.c_str(), "PCBOARD.SYS", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (door_end >= 0) ::close(door_end);
    if (to_door[0] >= 0) ::close(to_door[0]);
    if (from_door[1] >= 0) ::close(from_door[1]);
  }
  ~Door() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (caller_ >= 0) ::close(caller_);
    if (caller_out_ >= 0) ::close(caller_out_);
  }

  // Seconds from the start to the first byte of the door's own text (telnet
  // negotiation does not count); negative when none came.
  double first_byte_seconds() {
    const double deadline = start_ + 30;
    while (bench::wall_seconds() < deadline) {
      const size_t before = text_.size();
      if (!read_some(100)) continue;
      if (text_.size() > before) return bench::wall_seconds() - start_;
    }
    return -1;
  }

  bool wait_for(const std::string& text, double timeout_s = 60) {
    const double deadline = bench::wall_seconds() + timeout_s;
    while (bench::wall_seconds() < deadline) {
      if (text_.find(text, mark_) != std::string::npos) {
        mark_ = text_.find(text, mark_) + text.size();
        return true;
      }
      read_some(100);
    }
    std::fprintf(stderr, "lifecycle_bench: \"%s\" never came\n", text.c_str());
    return false;
  }
  // Waits until at least `bytes` more have arrived.
  void wait_for_bytes(size_t bytes) {
    const size_t goal = text_.size() + bytes;
    const double deadline = bench::wall_seconds() + 60;
    while (text_.size() < goal && bench::wall_seconds() < deadline) read_some(100);
  }
  void type(const std::string& keys) {
    const int fd = caller_out_ >= 0 ? caller_out_ : caller_;
    [[maybe_unused]] const ssize_t n = ::write(fd, keys.data(), keys.size());
  }
  // The caller hangs up; gives the seconds until the process has ended.
  double hang_up() {
    const double start = bench::wall_seconds();
    ::close(caller_);
    caller_ = -1;
    if (caller_out_ >= 0) ::close(caller_out_);
    caller_out_ = -1;
    return seconds_to_exit(start);
  }
  // The BBS asks the door to end, the caller still on line but reading
  // nothing; gives the seconds until the process has ended.
  double end_request(int signal_number) {
    const double start = bench::wall_seconds();
    ::kill(pid_, signal_number);
    return seconds_to_exit(start);
  }

 private:
  static void connect_pair(int& caller, int& door) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address);
    door = ::accept(listener, nullptr, nullptr);
    ::close(listener);
  }

  double seconds_to_exit(double start) {
    for (;;) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) break;
      if (bench::wall_seconds() - start > 60) return -1;
      ::usleep(1000);
    }
    exited_ = true;
    return bench::wall_seconds() - start;
  }

  // Reads what has arrived, telnet commands left out; false when nothing did.
  bool read_some(int timeout_ms) {
    pollfd pfd{caller_, POLLIN, 0};
    if (::poll(&pfd, 1, timeout_ms) <= 0) return false;
    char buffer[1 << 16];
    const ssize_t n = ::read(caller_, buffer, sizeof buffer);
    if (n <= 0) {
      ::usleep(1000);  // a pseudo-terminal whose other side is not open yet
      return false;
    }
    for (ssize_t i = 0; i < n; ++i) take(static_cast<uint8_t>(buffer[i]));
    if (text_.size() > (1 << 20)) {
      const size_t drop = text_.size() - 4096;
      text_.erase(0, drop);
      mark_ = mark_ > drop ? mark_ - drop : 0;
    }
    return true;
  }
  void take(uint8_t byte) {
    if (line_ == Line::kStdio) {
      text_.push_back(static_cast<char>(byte));
      return;
    }
    switch (telnet_) {
      case 0:
        if (byte == 255) {
          telnet_ = 1;
        } else {
          text_.push_back(static_cast<char>(byte));
        }
        return;
      case 1:  // after IAC
        telnet_ = byte == 250 ? 3 : (byte >= 251 && byte <= 254) ? 2 : 0;
        if (byte == 255) text_.push_back(static_cast<char>(byte));
        return;
      case 2:  // the option of a negotiation
        telnet_ = 0;
        return;
      case 3:  // inside a subnegotiation
        if (byte == 255) telnet_ = 4;
        return;
      default:  // IAC inside a subnegotiation
        telnet_ = byte == 240 ? 0 : 3;
        return;
    }
  }

  Line line_;
  pid_t pid_ = -1;
  int caller_ = -1;
  int caller_out_ = -1;  // the pipe to the door's standard input
  bool exited_ = false;
  double start_ = 0;
  std::string text_;
  size_t mark_ = 0;
  int telnet_ = 0;
};

void write_list(const fs::path& path, size_t lines) {
  std::ofstream out(path, std::ios::binary);
  for (size_t i = 0; i < lines; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "212-555-%04zu  %-22s %-32s9*   \r\n", i % 10000,
                  "Springfield, IL", "Bench Board BBS");
    out << line;
  }
}

// The drop file, dated long ago, so that its write-back shows.
void fresh_drop_file(const fs::path& dir) {
  const fs::path path = dir / "PCBOARD.SYS";
  std::ofstream(path, std::ios::binary) << testing_support::PcboardSys().as_string();
  utimbuf old{1000, 1000};
  ::utime(path.c_str(), &old);
}

bool drop_file_written_back(const fs::path& dir) {
  struct stat st {};
  return ::stat((dir / "PCBOARD.SYS").c_str(), &st) == 0 && st.st_mtime > 1000;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

void bench_startup(const std::string& program, const fs::path& dir, Line line, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    fresh_drop_file(dir);
    Door door(program, dir, line);
    times.push_back(door.first_byte_seconds() * 1000);
    door.wait_for("Press (Enter) to continue:");
  }
  const double ms = median(times);
  char what[80];
  std::snprintf(what, sizeof what, "start-up to the first byte of the banner, %s", line_name(line));
  bench::report(what, ms, "ms", "< 20", ms >= 0 && ms < 20);
}

enum class Place { kMenu, kMore, kListing };

const char* place_name(Place place) {
  switch (place) {
    case Place::kMenu:
      return "at the menu";
    case Place::kMore:
      return "at More";
    case Place::kListing:
      return "mid-listing";
  }
  return "";
}

// Takes the door from its banner to `place`; false when it never got there.
bool go_to(Door& door, Place place) {
  if (!door.wait_for("Press (Enter) to continue:")) return false;
  door.type("\r");
  if (!door.wait_for("Command? ")) return false;
  if (place == Place::kMore) {
    door.type("a\r");
    if (!door.wait_for("to return to Main Menu: ")) return false;
    door.type("212\r");
    if (!door.wait_for("More: ")) return false;
  } else if (place == Place::kListing) {
    door.type("v ns\r");             // the whole list, non-stop
    door.wait_for_bytes(64 * 1024);  // then read no more: the door waits for room
  }
  return true;
}

void report_end(const char* how, Line line, Place place, double seconds, const fs::path& dir) {
  const bool written = drop_file_written_back(dir);
  char what[96];
  std::snprintf(what, sizeof what, "%s to process gone, %s, %s%s", how, line_name(line),
                place_name(place), written ? "" : " (DROP FILE NOT WRITTEN)");
  bench::report(what, seconds, "s", "< 1", seconds >= 0 && seconds < 1 && written);
}

void bench_hang_up(const std::string& program, const fs::path& dir, Line line, Place place) {
  fresh_drop_file(dir);
  Door door(program, dir, line);
  if (!go_to(door, place)) return;
  report_end("hang-up", line, place, door.hang_up(), dir);
}

// SIGTERM to a door whose caller has stopped reading in the middle of a
// listing: the door must not wait for room on the line.
void bench_end_request(const std::string& program, const fs::path& dir, Line line) {
  fresh_drop_file(dir);
  Door door(program, dir, line);
  if (!go_to(door, Place::kListing)) return;
  report_end("SIGTERM, caller not reading,", line, Place::kListing, door.end_request(SIGTERM), dir);
}

}  // namespace

// Arguments: the program, the runs of the start-up measurement (default 10).
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ::signal(SIGPIPE, SIG_IGN);
  const std::string program = fs::absolute(argv[1]).string();
  const int runs = argc > 2 ? std::stoi(argv[2]) : 10;
  const fs::path dir =
      fs::temp_directory_path() / ("nodeseek-lifecycle-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "nodeseek.cfg") << "D\r\n";
  std::ofstream(dir / "inst.doc") << "bench\r\n";
  write_list(dir / "BBSROLL", 200'000);
  for (Line line : {Line::kStdio, Line::kTelnet}) bench_startup(program, dir, line, runs);
  for (Line line : {Line::kStdio, Line::kPipes, Line::kTelnet}) {
    for (Place place : {Place::kMenu, Place::kMore, Place::kListing}) {
      bench_hang_up(program, dir, line, place);
    }
    bench_end_request(program, dir, line);
  }
  fs::remove_all(dir);
}
