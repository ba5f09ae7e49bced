// The sysop's console on a terminal, drawn with ncursesw: the 80x25 screen in
// the 16 PC colours with code page 437 glyphs, redrawn where it changed, and
// never waiting for the terminal: a frame goes out as the terminal takes it,
// and a terminal that has not taken the last one yet gets the latest screen
// once it has. A terminal of fewer than 25 rows shows the screen's lowest
// rows, so the status rows stay in sight; the top rows give way.
#pragma once

#include <termios.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/console/console.h"
#include "host/console/screen.h"
#include "host/console/terminal_output.h"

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
  void suspend() override;
  void resume() override;
  void redraw() override;

  // The first row of the PC's screen that the terminal shows.
  int top_row() const { return top_row_; }

 private:
  // Gives the terminal back as it was found (its mode, the normal screen),
  // and takes it again with the whole screen to draw.
  void leave_terminal();
  void take_terminal();
  void reclaim_foreground();
  void take_size();
  void init_colours();
  short pair_for(uint8_t attr) const;
  // Sends what waits; once the terminal has taken it all, the latest screen.
  void send();
  void draw();
  bool terminal_hung_up();

  FILE* file_ = nullptr;
  int fd_ = -1;
  termios found_{};  // the terminal's mode before this console took it
  bool found_known_ = false;
  TerminalOutput output_;
  ::screen* term_ = nullptr;
  Screen latest_;
  Screen shown_;
  bool has_shown_ = false;
  bool frame_due_ = false;
  int top_row_ = 0;
  bool bright_colours_ = false;
  bool hung_up_ = false;
};

}  // namespace host
