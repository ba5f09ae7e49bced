// Helpers the benchmarks share: a pipe drained by a thread, CPU time, and a
// line of results with its goal.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace bench {

// A pipe whose reading end a thread empties as fast as it can.
class DrainedPipe {
 public:
  DrainedPipe() {
    if (::pipe(fds_) != 0) std::perror("pipe");
    reader_ = std::thread([this] {
      char buffer[1 << 16];
      ssize_t n;
      while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0) bytes_ += static_cast<uint64_t>(n);
    });
  }
  ~DrainedPipe() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    reader_.join();
    ::close(fds_[0]);
  }
  int write_fd() const { return fds_[1]; }
  uint64_t bytes() const { return bytes_.load(); }
  void close_write() {
    ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
  std::atomic<uint64_t> bytes_{0};
  std::thread reader_;
};

inline double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The CPU time of the calling thread alone: a comparison of two ways of
// doing the same work that other threads and processes do not disturb.
inline double thread_cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

inline double wall_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline void report(const char* what, double value, const char* unit, const char* goal, bool met) {
  std::printf("%-58s %12.3f %-6s goal %-12s %s\n", what, value, unit, goal,
              met ? "met" : "NOT MET");
}

}  // namespace bench
