// A sysop's terminal that a door draws on by name (NODESEEK_CONSOLE=/dev/pts/N):
// a pseudo-terminal whose other end the test reads through a real terminal
// emulator (libvterm), or stops reading, as a stalled SSH session does.
#pragma once

#include <termios.h>

#include <chrono>
#include <string>

struct VTerm;
struct VTermScreen;

namespace e2e {

class SysopTerminal {
 public:
  explicit SysopTerminal(int rows = 25, int columns = 80);
  ~SysopTerminal();
  SysopTerminal(const SysopTerminal&) = delete;
  SysopTerminal& operator=(const SysopTerminal&) = delete;

  // The name the door opens it by.
  std::string device() const;
  // Reads what has arrived, for up to `wait`; nothing while not reading.
  void pump(std::chrono::milliseconds wait);
  // The terminal takes nothing more until it reads again: what the door
  // writes stays in the terminal until it is full.
  void stop_reading() { reading_ = false; }
  void read_again() { reading_ = true; }
  // Whether the terminal holds all it can: what it holds has not changed
  // for half a second.
  bool full();
  bool wait_for(const std::string& text,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void type(const std::string& keys);
  std::string row(int row);
  std::string screen();
  // The terminal's modes, as the door leaves them.
  termios modes() const;

 private:
  int rows_;
  int columns_;
  int master_ = -1;
  int slave_ = -1;
  bool reading_ = true;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

// Whether two terminals' modes are the same in every flag and character.
bool same_modes(const termios& a, const termios& b);

}  // namespace e2e
