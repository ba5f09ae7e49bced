// The watchers' view of a door whose local display is off (F9, or a drop
// file that turns it off): the frozen screen would look like a door that
// hangs, so its last row says that the display is off and that F9 turns it
// on. The door's own screen, and its own terminal, stay as they are.
#pragma once

#include <functional>
#include <memory>

#include "host/console/console.h"

class DisplayOffNote final : public host::Console {
 public:
  using DisplayOff = std::function<bool()>;

  static constexpr char kNote[] = "The door's local display is off: F9 turns it on.";

  DisplayOffNote(std::unique_ptr<host::Console> watchers, DisplayOff display_off)
      : watchers_(std::move(watchers)), display_off_(std::move(display_off)) {}

  void render(const host::Screen& screen) override;
  void beep() override { watchers_->beep(); }
  host::ConsoleInput take_input() override { return watchers_->take_input(); }
  void add_poll_fds(std::vector<pollfd>& fds) const override { watchers_->add_poll_fds(fds); }
  int terminal_fd() const override { return watchers_->terminal_fd(); }
  int run_shell(const char* command, const KeepGoing& keep_going) override {
    return watchers_->run_shell(command, keep_going);
  }
  void suspend() override { watchers_->suspend(); }
  void resume() override { watchers_->resume(); }
  void redraw() override { watchers_->redraw(); }
  uint64_t due_ns() const override { return watchers_->due_ns(); }

 private:
  std::unique_ptr<host::Console> watchers_;
  DisplayOff display_off_;
};
