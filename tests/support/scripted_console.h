// A console for tests: keys typed by hand, the screen as last rendered.
#pragma once

#include <deque>
#include <string>

#include "host/console.h"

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
  bool suspended() const { return suspended_; }

  void render(const host::Screen& screen) override {
    screen_ = screen;
    ++renders_;
  }
  void beep() override { ++beeps_; }
  host::ConsoleInput take_input() override { return std::exchange(pending_, host::ConsoleInput{}); }
  void add_poll_fds(std::vector<pollfd>&) const override {}
  void suspend() override { suspended_ = true; }
  void resume() override { suspended_ = false; }
  int terminal_fd() const override { return -1; }

 private:
  host::ConsoleInput pending_;
  host::Screen screen_;
  int beeps_ = 0;
  int renders_ = 0;
  bool suspended_ = false;
};

}  // namespace testing_support
