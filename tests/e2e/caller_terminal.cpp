#include "tests/e2e/caller_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdlib>
#include <stdexcept>

namespace e2e {

CallerTerminal::CallerTerminal(const std::string& program, const std::vector<std::string>& args,
                               const std::string& directory,
                               const std::vector<std::string>& environment) {
  winsize size{25, 80, 0, 0};
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    // Standard error is the BBS's log, not the caller's line.
    const int log = ::open("stderr.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) ::dup2(log, 2);
    for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  vterm_ = vterm_new(25, 80);
  vterm_set_utf8(vterm_, 0);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_reset(screen_, 1);
}

CallerTerminal::~CallerTerminal() {
  if (!exited_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  vterm_free(vterm_);
}

void CallerTerminal::pump(std::chrono::milliseconds wait) {
  if (master_ < 0) return;
  pollfd pfd{master_, POLLIN, 0};
  if (::poll(&pfd, 1, static_cast<int>(wait.count())) <= 0) return;
  char buffer[4096];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) return;
  received_.append(buffer, static_cast<size_t>(n));
  vterm_input_write(vterm_, buffer, static_cast<size_t>(n));
}

void CallerTerminal::type(const std::string& keys) {
  for (char c : keys) {
    if (::write(master_, &c, 1) != 1) return;
    pump(std::chrono::milliseconds(0));
  }
}

std::string CallerTerminal::row(int r) {
  std::string text;
  for (int col = 0; col < 80; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{r, col}, &cell);
    const uint32_t ch = cell.chars[0];
    text.push_back(ch == 0 ? ' ' : ch < 0x80 ? static_cast<char>(ch) : '?');
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string CallerTerminal::screen() {
  std::string text;
  for (int r = 0; r < 25; ++r) text += row(r) + "\n";
  return text;
}

bool CallerTerminal::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (screen().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pump(std::chrono::milliseconds(50));
  }
  return true;
}

bool CallerTerminal::type_and_wait(const std::string& keys, const std::string& text,
                                   std::chrono::milliseconds timeout) {
  const size_t mark = received_.size();
  type(keys);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (received_.find(text, mark) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pump(std::chrono::milliseconds(50));
  }
  return true;
}

void CallerTerminal::hang_up() {
  ::close(master_);
  master_ = -1;
}

bool CallerTerminal::running() {
  if (exited_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

int CallerTerminal::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    pump(std::chrono::milliseconds(20));
  }
  return status_;
}

}  // namespace e2e
