// The sysop's console on a terminal, drawn with ncursesw: the 80x25 screen in
// the 16 PC colours with code page 437 glyphs, redrawn where it changed.
#pragma once

#include <termios.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/console/console.h"
#include "host/console/screen.h"

struct screen;

namespace host {

class CursesConsole final : public Console {
 public:
  // Opens the terminal at `device` ("/dev/tty" for the controlling one);
  // throws std::runtime_error when it is not a usable terminal.
  explicit CursesConsole(const std::string& device);
  ~CursesConsole() override;

  void render(const Screen& screen) override;
  void beep() override;
  ConsoleInput take_input() override;
  void add_poll_fds(std::vector<pollfd>& fds) const override;
  int terminal_fd() const override { return fd_; }
  int run_shell(const char* command, const KeepGoing& keep_going) override;

 private:
  // Gives the terminal to a child program and takes it back afterwards.
  void suspend();
  void resume();
  void reclaim_foreground();
  void init_colours();
  short pair_for(uint8_t attr) const;
  void write_terminal(const char* text);

  FILE* file_ = nullptr;
  int fd_ = -1;
  termios found_{};  // the terminal's mode before this console took it
  bool found_known_ = false;
  ::screen* term_ = nullptr;
  Screen shown_;
  bool has_shown_ = false;
  bool bright_colours_ = false;
};

}  // namespace host
