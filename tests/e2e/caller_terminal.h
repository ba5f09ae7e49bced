// A caller at a terminal: runs a built program on a pseudo-terminal (the
// caller on its standard input and output), shows what it sends on a real
// terminal emulator (libvterm), and types.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

class CallerTerminal {
 public:
  // Starts `program` with `args` in `directory`, with the extra environment.
  CallerTerminal(const std::string& program, const std::vector<std::string>& args,
                 const std::string& directory, const std::vector<std::string>& environment = {});
  ~CallerTerminal();
  CallerTerminal(const CallerTerminal&) = delete;
  CallerTerminal& operator=(const CallerTerminal&) = delete;

  void type(const std::string& keys);
  // Waits until the screen shows `text` somewhere; false after `timeout`.
  bool wait_for(const std::string& text,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Types `keys`, then waits until `text` arrives among the bytes sent after
  // them (never a match left on the screen from before).
  bool type_and_wait(const std::string& keys, const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));
  std::string row(int row);
  std::string screen();
  // Everything the program has sent, as bytes.
  const std::string& received() const { return received_; }
  // The caller hangs up: the line closes.
  void hang_up();
  // Waits for the program to end; its exit code, or -1 after `timeout`.
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  bool running();

 private:
  void pump(std::chrono::milliseconds wait);

  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = -1;
  bool exited_ = false;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string received_;
};

}  // namespace e2e
