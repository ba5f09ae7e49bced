#include "host/console/curses_console.h"

#include <langinfo.h>
#include <ncurses.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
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
}  // namespace

// Code page 437's glyphs need a UTF-8 locale; without one, C.UTF-8 will do.
namespace {
void use_utf8_locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}
}  // namespace

CursesConsole::CursesConsole(const std::string& device) {
  use_utf8_locale();
  file_ = std::fopen(device.c_str(), "r+e");
  if (!file_) throw std::runtime_error(device + ": " + std::strerror(errno));
  fd_ = ::fileno(file_);
  if (!::isatty(fd_)) {
    std::fclose(file_);
    throw std::runtime_error(device + ": not a terminal");
  }
  found_known_ = ::tcgetattr(fd_, &found_) == 0;
  term_ = newterm(nullptr, file_, file_);
  if (!term_) {
    std::fclose(file_);
    throw std::runtime_error(device + ": unknown terminal type");
  }
  set_term(term_);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  init_colours();
}

// endwin gives the terminal back as curses found it, which is raw when
// another door's console had it then.
CursesConsole::~CursesConsole() {
  set_term(term_);
  endwin();
  delscreen(term_);
  if (found_known_) {
    const termios leave = mode_to_leave(found_);
    retry_on_eintr([&] { return ::tcsetattr(fd_, TCSANOW, &leave); });
  }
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
  set_term(term_);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenCols; ++col) {
      const Cell& cell = screen.at(row, col);
      if (has_shown_ && shown_.at(row, col) == cell) continue;
      wchar_t glyph[2] = {static_cast<wchar_t>(cp437_glyph(cell.ch)), 0};
      attr_t attrs = A_NORMAL;
      if (!bright_colours_ && (cell.attr & 0x08)) attrs |= A_BOLD;
      if (cell.attr & 0x80) attrs |= A_BLINK;
      cchar_t out;
      setcchar(&out, glyph, attrs, has_colors() ? pair_for(cell.attr) : 0, nullptr);
      mvadd_wch(row, col, &out);
    }
  }
  shown_ = screen;
  has_shown_ = true;
  move(screen.cursor_row, screen.cursor_col);
  refresh();
}

void CursesConsole::beep() {
  set_term(term_);
  ::beep();
}

ConsoleInput CursesConsole::take_input() {
  set_term(term_);
  ConsoleInput input;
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
  return input;
}

void CursesConsole::add_poll_fds(std::vector<pollfd>& fds) const {
  fds.push_back({fd_, POLLIN, 0});
}

void CursesConsole::write_terminal(const char* text) {
  write_all(fd_, text);
}

// The child gets the terminal in its normal mode with the scroll region
// above the status rows, so that they stay in sight.
void CursesConsole::suspend() {
  set_term(term_);
  endwin();
  write_terminal("\x1b[1;23r\x1b[23;1H\r\n");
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

void CursesConsole::resume() {
  reclaim_foreground();
  write_terminal("\x1b[r");
  set_term(term_);
  reset_prog_mode();
  clearok(curscr, TRUE);
  has_shown_ = false;
}

int CursesConsole::run_shell(const char* command, const KeepGoing& keep_going) {
  suspend();
  const int pid = start_shell(command, fd_);
  int status = 0;
  // The shell holds this terminal: the door waits for it even when asked to
  // end, as it would for any program it ran there.
  if (pid > 0) {
    while (::waitpid(pid, &status, WNOHANG) == 0) keep_going({});
  }
  resume();
  if (pid <= 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

}  // namespace host
