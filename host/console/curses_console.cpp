#include "host/console/curses_console.h"

#include <langinfo.h>
#include <ncurses.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "host/console/key_map.h"
#include "host/system/cp437.h"
#include "host/system/fd.h"
#include "host/system/raw_terminal.h"
#include "host/system/shell.h"

namespace host {

namespace {
// PC colour numbers (blue = 1, red = 4) to curses' (red = 1, blue = 4).
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
constexpr int kCtrlC = 3;
// How long the terminal may take the last frame when the console gives it
// back (to a shell, a stop, the door's end); a terminal that has stopped
// reading does not hold the door longer.
constexpr int kLeaveMs = 200;

// Code page 437's glyphs need a UTF-8 locale; without one, C.UTF-8 will do.
void use_utf8_locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The terminal's size; 25x80 when it cannot tell (a serial line).
winsize terminal_size(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    size.ws_row = kScreenRows;
    size.ws_col = kScreenCols;
  }
  return size;
}

// An environment variable set for a moment, then as it was.
class ScopedSetting {
 public:
  ScopedSetting(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedSetting() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Curses draws into memory, which has no size: it takes the terminal's from
// LINES and COLUMNS, set for the moment it starts. Its own modes for a
// terminal go nowhere; the console sets the terminal's.
::screen* new_curses_screen(FILE* out, FILE* in, const winsize& size) {
  const ScopedSetting lines("LINES", std::to_string(size.ws_row));
  const ScopedSetting columns("COLUMNS", std::to_string(size.ws_col));
  return newterm(nullptr, out, in);
}
}  // namespace

CursesConsole::CursesConsole(const std::string& device) : output_(device) {
  use_utf8_locale();
  file_ = std::fopen(device.c_str(), "r+e");
  if (!file_) throw std::runtime_error(device + ": " + std::strerror(errno));
  fd_ = ::fileno(file_);
  if (!::isatty(fd_)) {
    std::fclose(file_);
    throw std::runtime_error(device + ": not a terminal");
  }
  found_known_ = ::tcgetattr(fd_, &found_) == 0;
  const winsize size = terminal_size(fd_);
  term_ = new_curses_screen(output_.curses_file(), file_, size);
  if (!term_) {
    std::fclose(file_);
    throw std::runtime_error(device + ": unknown terminal type");
  }
  set_term(term_);
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  typeahead(-1);  // a frame is drawn whole, whatever is typed meanwhile
  init_colours();
  top_row_ = std::max(0, kScreenRows - size.ws_row);
  take_terminal();
}

CursesConsole::~CursesConsole() {
  leave_terminal();
  delscreen(term_);
  std::fclose(file_);
}

void CursesConsole::init_colours() {
  if (!has_colors()) return;
  start_color();
  bright_colours_ = COLORS >= 16;
  const int foregrounds = bright_colours_ ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < foregrounds; ++fg) {
      const short curses_fg = static_cast<short>(kPcToCurses[fg % 8] + (fg >= 8 ? 8 : 0));
      init_pair(static_cast<short>(1 + bg * 16 + fg), curses_fg, kPcToCurses[bg]);
    }
  }
}

// Bit 7 of an attribute is blink, bits 4-6 the background, 0-3 the foreground.
short CursesConsole::pair_for(uint8_t attr) const {
  const int fg = bright_colours_ ? (attr & 0x0F) : (attr & 0x07);
  const int bg = (attr >> 4) & 0x07;
  return static_cast<short>(1 + bg * 16 + fg);
}

void CursesConsole::render(const Screen& screen) {
  latest_ = screen;
  frame_due_ = true;
  send();
}

void CursesConsole::send() {
  if (output_.flush() && frame_due_) draw();
}

// The rows above top_row_ do not fit on the terminal.
void CursesConsole::draw() {
  set_term(term_);
  for (int row = top_row_; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      const Cell& cell = latest_.at(row, col);
      if (has_shown_ && shown_.at(row, col) == cell) continue;
      wchar_t glyph[2] = {static_cast<wchar_t>(cp437_glyph(cell.ch)), 0};
      attr_t attrs = A_NORMAL;
      if (!bright_colours_ && (cell.attr & 0x08)) attrs |= A_BOLD;
      if (cell.attr & 0x80) attrs |= A_BLINK;
      cchar_t out;
      setcchar(&out, glyph, attrs, has_colors() ? pair_for(cell.attr) : 0, nullptr);
      mvadd_wch(row - top_row_, col, &out);
    }
  }
  shown_ = latest_;
  has_shown_ = true;
  frame_due_ = false;
  move(std::max(latest_.cursor_row - top_row_, 0), latest_.cursor_col);
  refresh();
  output_.collect();
  output_.flush();
}

// A bell for a terminal that has not taken the last frame would only come
// late.
void CursesConsole::beep() {
  if (!output_.idle()) return;
  set_term(term_);
  ::beep();
  output_.collect();
  output_.flush();
}

ConsoleInput CursesConsole::take_input() {
  ConsoleInput input;
  if (terminal_hung_up()) return input;
  set_term(term_);
  for (int code = getch(); code != ERR; code = getch()) {
    if (code == kCtrlC) {
      input.ctrl_break = true;
      continue;
    }
    if (code == kEsc) {
      const int next = getch();
      if (auto alt = next != ERR ? bios_alt_key(next) : std::nullopt) {
        input.keys.push_back(*alt);
        continue;
      }
      if (next != ERR) ungetch(next);
    }
    if (auto key = bios_key_for_curses(code)) input.keys.push_back(*key);
  }
  output_.collect();  // the keypad's mode, which curses sets on its first read
  send();
  return input;
}

void CursesConsole::add_poll_fds(std::vector<pollfd>& fds) const {
  if (hung_up_ || output_.gone()) return;  // a terminal that hung up has nothing to say
  fds.push_back({fd_, POLLIN, 0});
  output_.add_poll_fds(fds);
}

// A terminal whose other end has gone (the sysop's SSH session closed) is
// readable for ever with nothing to read: waited on, it would wake the door
// at once, again and again.
bool CursesConsole::terminal_hung_up() {
  if (hung_up_) return true;
  pollfd terminal{fd_, POLLIN, 0};
  hung_up_ = ::poll(&terminal, 1, 0) > 0 && (terminal.revents & (POLLHUP | POLLERR | POLLNVAL));
  return hung_up_;
}

void CursesConsole::take_size() {
  const winsize size = terminal_size(fd_);
  set_term(term_);
  resizeterm(size.ws_row, size.ws_col);
  top_row_ = std::max(0, kScreenRows - size.ws_row);
}

// Every cell again, on a terminal cleared first: what a resize left of the
// old picture is no guide to what the terminal shows now.
void CursesConsole::redraw() {
  take_size();
  clearok(curscr, TRUE);
  has_shown_ = false;
  frame_due_ = true;
  send();
}

// Curses' end gives the normal screen back; the console gives the mode
// back, cooked when it was found raw (see mode_to_leave).
void CursesConsole::leave_terminal() {
  set_term(term_);
  endwin();
  output_.collect();
  output_.drain(kLeaveMs);
  if (found_known_) {
    const termios leave = mode_to_leave(found_);
    retry_on_eintr([&] { return ::tcsetattr(fd_, TCSANOW, &leave); });
  }
}

void CursesConsole::take_terminal() {
  if (found_known_) {
    const termios raw = raw_mode_of(found_);
    retry_on_eintr([&] { return ::tcsetattr(fd_, TCSANOW, &raw); });
  }
  redraw();
}

void CursesConsole::suspend() {
  leave_terminal();
}

void CursesConsole::resume() {
  take_terminal();
}

// A shell that ended without giving the terminal back (one killed outright)
// leaves its own process group in the foreground; this process would then be
// stopped at its next change of the terminal's modes or read, so it takes
// the terminal back first.
void CursesConsole::reclaim_foreground() {
  if (::tcgetsid(fd_) != ::getsid(0)) return;  // not this process's controlling terminal
  const pid_t own = ::getpgrp();
  if (::tcgetpgrp(fd_) == own) return;
  sigset_t stop_on_output, saved;
  sigemptyset(&stop_on_output);
  sigaddset(&stop_on_output, SIGTTOU);
  ::pthread_sigmask(SIG_BLOCK, &stop_on_output, &saved);
  ::tcsetpgrp(fd_, own);
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

// The child gets the terminal in its normal mode with the scroll region
// above the status rows, so that they stay in sight.
int CursesConsole::run_shell(const char* command, const KeepGoing& keep_going) {
  leave_terminal();
  const int region_bottom = kScreenRows - 2 - top_row_;
  const std::string region = "\x1b[1;" + std::to_string(region_bottom) + "r\x1b[" +
                             std::to_string(region_bottom) + ";1H\r\n";
  output_.add(region);
  output_.drain(kLeaveMs);
  const int pid = start_shell(command, fd_);
  int status = 0;
  // The shell holds this terminal: the door waits for it even when asked to
  // end, as it would for any program it ran there.
  if (pid > 0) {
    while (::waitpid(pid, &status, WNOHANG) == 0) keep_going({});
  }
  reclaim_foreground();
  output_.add("\x1b[r");
  take_terminal();
  if (pid <= 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

}  // namespace host
