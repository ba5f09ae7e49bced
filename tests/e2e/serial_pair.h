// socat joins two pseudo-terminals, as a null-modem cable joins two ports:
// the door opens one end as its serial line (which has no modem lines to
// read), the caller the other.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace e2e {

class SerialPair {
 public:
  // The two ends appear as links named door-line and caller-line in `where`.
  explicit SerialPair(const std::filesystem::path& where)
      : door_(where / "door-line"), caller_(where / "caller-line") {
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string a = "pty,raw,echo=0,link=" + door_.string();
      const std::string b = "pty,raw,echo=0,link=" + caller_.string();
      ::execlp("socat", "socat", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~SerialPair() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  SerialPair(const SerialPair&) = delete;
  SerialPair& operator=(const SerialPair&) = delete;

  bool ready() const { return std::filesystem::exists(door_) && std::filesystem::exists(caller_); }
  std::string door() const { return door_.string(); }
  std::string caller() const { return caller_.string(); }

 private:
  std::filesystem::path door_, caller_;
  pid_t pid_ = -1;
};

}  // namespace e2e
