// A caller at a terminal: runs a built program with the caller on a
// pseudo-terminal as its standard input and output, or on a line handed to
// it another way (an inherited socket or terminal, a device it opens), shows
// what it sends on a real terminal emulator (libvterm), and types.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// How the caller's terminal behaves: a code page 437 terminal that never
// answers (the default), or a UTF-8 one, or one that answers requests such
// as the cursor-position report, as real terminals do.
struct Emulation {
  bool utf8 = false;
  bool answers = false;
  int rows = 25;
  int columns = 80;
};

// How the program gets its caller, and where its standard error goes.
struct CallerLine {
  enum class Kind {
    kTerminal,  // a pseudo-terminal as standard input and output
    kSocket,    // one end of a connected socket, inherited as `handle`
    kHandle,    // a pseudo-terminal, inherited as `handle`
    kDevice,    // a terminal device the test opens as the caller; `device`
  };
  Kind kind = Kind::kTerminal;
  int handle = -1;
  std::string device;
  // Standard error is the caller's terminal too (kTerminal), as some BBSes
  // hand it over; otherwise it is the file stderr.log.
  bool stderr_on_line = false;
  // The program runs with a terminal of its own as its controlling terminal,
  // as when a BBS runs in one (not kTerminal).
  bool bbs_terminal = false;
  // The line speaks telnet: commands are taken out of what arrives.
  bool telnet = false;
};

class CallerTerminal {
 public:
  // Starts `program` with `args` in `directory`, with the extra environment.
  CallerTerminal(const std::string& program, const std::vector<std::string>& args,
                 const std::string& directory, const std::vector<std::string>& environment = {},
                 const CallerLine& line = {}, Emulation emulation = {});
  // A caller on the program's standard input and output, at a terminal
  // that behaves as `emulation` says.
  CallerTerminal(const std::string& program, const std::vector<std::string>& args,
                 const std::string& directory, const std::vector<std::string>& environment,
                 Emulation emulation)
      : CallerTerminal(program, args, directory, environment, CallerLine{}, emulation) {}
  ~CallerTerminal();
  CallerTerminal(const CallerTerminal&) = delete;
  CallerTerminal& operator=(const CallerTerminal&) = delete;

  pid_t pid() const { return pid_; }
  // Sends the program a signal.
  void signal(int signal_number);
  // The terminal's window changes size, as when its window is dragged: the
  // kernel tells the terminal's foreground process group (SIGWINCH).
  void resize(int rows, int columns);

  void type(const std::string& keys);
  // Waits until the screen shows `text` somewhere; false after `timeout`.
  bool wait_for(const std::string& text,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Types `keys`, then waits until `text` arrives among the bytes sent after
  // them (never a match left on the screen from before).
  bool type_and_wait(const std::string& keys, const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Reads what the program sends for up to `wait`, or until `also` (a
  // descriptor, or -1) is readable.
  void pump(std::chrono::milliseconds wait, int also = -1);
  // The caller stops reading: from now on what the program sends stays in
  // the line (the pseudo-terminal's or the socket's buffer) until it is full.
  void stop_reading() { reading_ = false; }
  // Bytes sent by the program that the caller has not read.
  int unread() const;
  std::string row(int row);
  // The character in a cell, as Unicode.
  char32_t glyph(int row, int column);
  std::string screen();
  // Everything the program has sent, as bytes.
  const std::string& received() const { return received_; }
  // The caller hangs up: the line closes.
  void hang_up();
  // Waits for the program to end, returning as soon as it has (so the time
  // an end takes can be measured); its exit code, or -1 after `timeout`.
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  bool running();
  // What the program's controlling terminal (bbs_terminal) has been sent.
  std::string bbs_terminal_output();
  // The caller's terminal's modes as the program has set them.
  termios modes() const;

 private:
  void start_on_terminal(const std::vector<char*>& argv, const std::string& directory,
                         const std::vector<std::string>& environment, bool stderr_on_line);
  void start_handed_over(const std::vector<char*>& argv, const std::string& directory,
                         const std::vector<std::string>& environment, const CallerLine& line);
  void take(const char* bytes, size_t count);
  static void answer(const char* bytes, size_t length, void* self);

  int rows_;
  int columns_;
  pid_t pid_ = -1;
  int master_ = -1;
  int bbs_master_ = -1;
  bool telnet_ = false;
  int telnet_state_ = 0;  // where a telnet command stands in what arrives
  int status_ = -1;
  bool exited_ = false;
  bool reading_ = true;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string received_;
};

}  // namespace e2e
