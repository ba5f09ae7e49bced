// A console for tests: keys typed by hand, the screen as last rendered.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "host/console/console.h"

namespace testing_support {

class ScriptedConsole final : public host::Console {
 public:
  void type(host::Key key) { pending_.keys.push_back(key); }
  void type_text(const std::string& text) {
    for (char c : text) type(host::Key{static_cast<uint8_t>(c), 0});
  }
  void press_ctrl_break() { pending_.ctrl_break = true; }

  const host::Screen& screen() const { return screen_; }
  int beeps() const { return beeps_; }
  int renders() const { return renders_; }
  // Whole redraws asked for (a resize), and stops and continues.
  int redraws() const { return redraws_; }
  int suspends() const { return suspends_; }
  int resumes() const { return resumes_; }
  // Shells asked for, and what the next one gives back (-1: none can run).
  int shells() const { return shells_; }
  void set_shell_status(int status) { shell_status_ = status; }
  // The terminal it stands for (-1: none, as a watch socket).
  void set_terminal_fd(int fd) { terminal_fd_ = fd; }
  // What happens in the world while a shell runs, before the machine's turn.
  void set_during_shell(std::function<void()> during) { during_shell_ = std::move(during); }

  void render(const host::Screen& screen) override {
    screen_ = screen;
    ++renders_;
  }
  void beep() override { ++beeps_; }
  void redraw() override { ++redraws_; }
  void suspend() override { ++suspends_; }
  void resume() override { ++resumes_; }
  host::ConsoleInput take_input() override { return std::exchange(pending_, host::ConsoleInput{}); }
  void add_poll_fds(std::vector<pollfd>&) const override {}
  int terminal_fd() const override { return terminal_fd_; }
  int run_shell(const char*, const KeepGoing& keep_going) override {
    ++shells_;
    if (shell_status_ < 0) return -1;
    if (during_shell_) during_shell_();
    if (!keep_going({})) return -1;
    return shell_status_;
  }

 private:
  host::ConsoleInput pending_;
  host::Screen screen_;
  int beeps_ = 0;
  int renders_ = 0;
  int redraws_ = 0;
  int suspends_ = 0;
  int resumes_ = 0;
  int shells_ = 0;
  int shell_status_ = -1;
  int terminal_fd_ = -1;
  std::function<void()> during_shell_;
};

}  // namespace testing_support
